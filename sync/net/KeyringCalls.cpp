#include "KeyringCalls.h"

#include "ModuleFile.h"

namespace {

constexpr char ModuleFileName[] = "libplumet_keyring.so";
constexpr char EntryName[] = "plumetKeyringCalls";

} // namespace

QString KeyringCalls::modulePath()
{
    return ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&KeyringCalls::modulePath),
                                       ModuleFileName);
}

KeyringCalls* KeyringCalls::sharedInstance()
{
    static KeyringCalls* const calls =
        ModuleFile::make<KeyringCalls>(modulePath(), EntryName, "no password can be read or kept");
    return calls;
}
