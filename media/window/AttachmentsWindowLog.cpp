#include "AttachmentsWindowLog.h"

Q_LOGGING_CATEGORY(lcAttachmentsWindow, "plumet.ui.attachmentswindow")
