#pragma once
// PNG files as engine images, through libpng over the engine's streams and
// memory functions. The game registers RtPNGImageLoad for the extension "png".
#include "rwcore.h"

#define rwID_PNGIMAGEPLUGIN 0x10D

RwImage *RtPNGImageLoad(const RwChar *imageName);
RwImage *RtPNGImageWrite(RwImage *image, const RwChar *imageName);
// As the two above, after first recording error 0x8000001b.
RwImage *RtPNGImageLoadReportingError(const RwChar *imageName);
RwImage *RtPNGImageWriteReportingError(RwImage *image, const RwChar *imageName);
