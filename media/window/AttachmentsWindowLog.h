#pragma once

#include <QLoggingCategory>

// The attachments window: pictures that could not be made, uploads refused.
Q_DECLARE_LOGGING_CATEGORY(lcAttachmentsWindow)
