#pragma once
// The libraries the desktop program runs on, as the About box and
// --version name them: "Qt 5.15.8, OGRE 1.12.10, Eigen 3.4.0" (Qt's
// version as loaded, OGRE's and Eigen's as built against;
// ApplicationInfo::runtimeLibraries with OGRE).
class QString;

QString runtimeLibraries();
