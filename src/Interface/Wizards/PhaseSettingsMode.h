#pragma once
// What the phase wizards' settings pages share about their settings mode.
class QHBoxLayout;
class QWizard;
class SettingsModeWidget;
class SettingsQt;

// A new mode switch, in the advanced mode, right-aligned in a row of its own.
QHBoxLayout* settingsModeRow(SettingsModeWidget*& modeSwitch);

// Stores the chosen mode and has the wizard show its page again in it.
void applySettingsMode(SettingsQt* settings, QWizard* wizard, int mode);

// Marks a group's settings as the user's own rather than a preset's.
void markCustomSettings(SettingsQt* settings, const char* group);
