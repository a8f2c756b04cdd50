/*
 * Fills the action-to-key table from the settings, one row of kBindings at a time, first on
 * construction and then on each change notice. The same rows supply the full key names to
 * subscribe to, so a new row is both read and watched.
 */
#include "Rendering/CameraKeyMapper.h"

#include "moc_CameraKeyMapper.cpp"

#include <QStringList>

#include "VeskCore/Settings/Settings.h"

namespace {

struct Binding {
    int action;
    const char* key;
};

// The order in which the table is read.
const Binding kBindings[] = {
    {CameraKeyMapper::MoveUp, "Camera_MoveUp"},       {CameraKeyMapper::MoveDown, "Camera_MoveDown"},
    {CameraKeyMapper::MoveLeft, "Camera_MoveLeft"},   {CameraKeyMapper::MoveRight, "Camera_MoveRight"},
    {CameraKeyMapper::MoveForward, "Camera_MoveForward"}, {CameraKeyMapper::MoveBack, "Camera_MoveBack"},
    {CameraKeyMapper::Fast, "Camera_Shift"},          {CameraKeyMapper::KeyPoint, "Camera_KeyPoint"},
    {CameraKeyMapper::Play, "Camera_Play"},
};

const char* const kCategory = "KeyBinding";

} // namespace

CameraKeyMapper::CameraKeyMapper(const VeskCore::Settings& settings, const Subscriber& subscribe)
    : mSettings(settings)
{
    // Read before subscribing, so the table is filled even without a subscriber.
    setKeyMapValues();
    if (subscribe) {
        for (const QString& fullKey : settingsKeys())
            subscribe(fullKey, this, [this](const QVariant&) { setKeyMapValues(); });
    }
}

CameraKeyMapper::~CameraKeyMapper() = default;

QStringList CameraKeyMapper::settingsKeys()
{
    QStringList keys;
    // Joins category and key with a slash, for example KeyBinding/Camera_MoveUp.
    for (const Binding& binding : kBindings)
        keys << QString::fromLatin1(kCategory) + '/' + QString::fromLatin1(binding.key);
    return keys;
}

void CameraKeyMapper::setKeyMapValues()
{
    // insert() replaces an action's earlier key, so repeated reads do not grow the table.
    for (const Binding& binding : kBindings)
        mKeyMap.insert(binding.action, mSettings.getInt(kCategory, binding.key));
}
