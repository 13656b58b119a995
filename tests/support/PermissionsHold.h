#pragma once

namespace plumet::test {

// Makes file permissions hold for this process as they do for a user: a
// process of root gives up overriding them (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so a folder of mode 000 is unreadable to the test too.
// Capabilities belong to a thread: call it before any other thread starts;
// threads started later inherit it. True when permissions now hold.
bool makePermissionsHold();

} // namespace plumet::test
