#include "BlogStyleCapture.h"

BlogStyleCapture::~BlogStyleCapture() = default;
