#pragma once
// The options dialog's "Rendering" tab: the ten group boxes of the 3-D
// view's settings in a grid of five rows and two columns.
#include <QFrame>

class ApplicationContext;

class RenderingOptionsTab : public QFrame {
public:
    // The context gives the settings store (required) and the prompts.
    explicit RenderingOptionsTab(const ApplicationContext& context, QWidget* parent = nullptr);
};
