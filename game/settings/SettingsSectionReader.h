#pragma once

namespace Kestrum {

class IniSection;

// Something above the settings that reads its keys from a section the settings load (the combo meter from
// "Combos").
class SettingsSectionReader {
public:
    virtual ~SettingsSectionReader() = default;
    virtual void LoadSettings(const IniSection& section) = 0;
};

} // namespace Kestrum
