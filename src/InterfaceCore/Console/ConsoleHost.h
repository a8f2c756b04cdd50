#pragma once
// The console window a session runs in, as the commands see it: where
// printed text goes, how a script line runs as if entered, and the window's
// opacity.
class QString;

class ConsoleHost {
public:
    // One paragraph of output in the current colour.
    virtual void appendParagraph(const QString& text) = 0;
    // Interprets the line as if entered (no echo, no new prompt); false when
    // it failed.
    virtual bool runScriptLine(const QString& line) = 0;
    virtual void setConsoleOpacity(double opacity) = 0;

protected:
    ~ConsoleHost() = default;
};
