#include "KeyringCalls.h"

#include "ModuleFile.h"

KeyringCalls* KeyringCalls::sharedInstance()
{
    // The module lies beside the library of this class.
    static KeyringCalls* const calls = ModuleFile::make<KeyringCalls>(
        ModuleFile::besideLibraryOf(reinterpret_cast<const void*>(&KeyringCalls::sharedInstance),
                                    "libplumet_keyring.so"),
        "plumetKeyringCalls", "no password can be read or kept");
    return calls;
}
