#pragma once
// The driver's native texture data (standard functions 25, 26 and 27): the
// body of a native texture chunk in a texture dictionary.
#include "RwTypes.h"

// (size out, texture, unused): the struct chunk's size, header included.
RwBool RwD3D8NativeTextureGetSize(void *size, void *texture, RwInt32 unused);
// (stream, texture, unused)
RwBool RwD3D8NativeTextureWrite(void *stream, void *texture, RwInt32 unused);
// (stream, texture out, chunk length)
RwBool RwD3D8NativeTextureRead(void *stream, void *texture, RwInt32 length);
