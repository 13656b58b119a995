#pragma once

#include <QString>

class RVTag;

// The page the custom-tag window previews a tag in: the tag's markup for a
// sample selection and the clipboard's text, as the body of a fixed XHTML 1.0
// Transitional page ("en", titled "TagTool"). Without a tag, or for one with
// neither an element nor an opening text, the body is an empty paragraph.
namespace TagPreviewPage {

// `clipboard` empty stands for no text on the clipboard.
QString html(const RVTag* tag, const QString& clipboard);

} // namespace TagPreviewPage
