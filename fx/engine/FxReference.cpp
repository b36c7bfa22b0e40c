/*
 * Turns key and value text into a reference to an effect in a bank file and back. Parse builds a
 * key table and passes it to Load; a failure in either leaves the reference reset.
 */
#include "fx/engine/FxReference.h"

#include "core/text/StringUtils.h"

namespace Kestrum {

namespace {

const char* const BankKey = "EffectBank";
const char* const NameKey = "EffectName";

} // namespace

bool FxReference::Load(const KeyTable& keys)
{
    String bankText;
    String nameText;
    // Both keys are read before a member is written, so a found bank never joins an old name.
    if (!keys.GetValue(String(BankKey), bankText) || !keys.GetValue(String(NameKey), nameText)) {
        Reset();
        return false;
    }
    bank = FilePath::CreateFromPath(GameDirectory::AlternateContent, bankText);
    name = HString(nameText.CStr());
    return true;
}

bool FxReference::Parse(const String& text)
{
    KeyTable keys;
    if (!ParseTable(text, keys)) {
        Reset();
        return false;
    }
    return Load(keys);
}

String FxReference::ToString() const
{
    return String("(") + BankKey + "=" + bank.GetAbsoluteFilename() + ", " + NameKey + "=" + name.CStr() + ")";
}

} // namespace Kestrum
