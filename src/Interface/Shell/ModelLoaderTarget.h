#pragma once
// The window's model loader for one action (a drop, the File menu's
// "Load model..."): the loader with the window's services and its Scene
// menu and workspace box as the view it adjusts.
#include <memory>

class MainWindow;
class ModelLoader;

std::unique_ptr<ModelLoader> makeModelLoader(MainWindow& window);
