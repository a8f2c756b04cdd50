#pragma once
// The phones and tablets on USB, through libmtp (the media transfer
// protocol). Device ids are "<bus>:<device number>"; a device's
// description is its model name. The object tree: the root
// (PortableDevices::rootObjectId), its storages ("S<storage>") and their
// files and folders ("O<storage>:<item>"). Content is read in parts where
// the device can, else whole into memory.
#include <memory>

#include "InterfaceCore/MobileImport/PortableDevices.h"

class MtpDeviceManager : public PortableDeviceManager {
public:
    MtpDeviceManager();
    ~MtpDeviceManager() override;

    // No device attached is an empty list, not a failure.
    bool deviceIds(std::vector<std::wstring>& out) override;
    bool description(const std::wstring& deviceId, std::wstring& out) override;
    std::unique_ptr<PortableDevice> open(const std::wstring& deviceId) override;

private:
    struct State;
    std::unique_ptr<State> mState;
};
