#pragma once

#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

// The bytes of one effect bank file, as the effects runtime reads them in place.
class FxBankData {
public:
    // Banks above this size are refused.
    static constexpr std::uint32_t MaxSize = 32u * 1024u * 1024u;

    FxBankData() = default;
    ~FxBankData();
    FxBankData(const FxBankData&) = delete;
    FxBankData& operator=(const FxBankData&) = delete;

    // Drops any earlier bytes, then reads the whole file through the file manager. False, holding nothing,
    // when the file cannot be opened, is empty, exceeds MaxSize or delivers fewer bytes than its size.
    bool Load(const FilePath& path);
    void Free();

    const FilePath& GetPath() const { return m_path; }
    std::uint32_t GetSize() const { return m_size; }
    const std::uint8_t* GetBytes() const { return m_bytes; }

private:
    FilePath m_path;
    std::uint32_t m_size = 0;
    std::uint8_t* m_bytes = nullptr;
};

} // namespace Kestrum
