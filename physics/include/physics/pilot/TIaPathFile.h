#pragma once
// The path file (little-endian, no padding, every field on its own):
//   u32 N; N x {u32 id, f32 position x y z, f32 up x y z, u16 speed,
//   8-byte segment key (low word first; zeros without a segment)};
//   N x {u32 id, u32 P, P x u32 predecessor id, u32 Q, Q x u32 successor id};
//   trailer {u16 L, L bytes of text with its zero}, the text "Chunk de test".
// The counts read as signed (a negative count is no records); a file shorter
// than its counts, or a trailer that is empty or lacks the text, is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/calls/Pilot.h"

// The bytes of a path file, read field by field.
struct TIaPathFileReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;  // false once a read ran past the end

    size_t Left() const { return size - at; }
    bool Bytes(void* out, size_t n);
    uint32_t U32();
    uint16_t U16();
};

using TIaPathFileWriter = std::vector<uint8_t>;

uint32_t ReadVector3(float v[3], TIaPathFileReader* file);
uint32_t WriteVector3(const float v[3], TIaPathFileWriter* file);
// A 16-bit length L and L bytes into a block from MemAlloc; 0 (nothing kept)
// for a length of 0 or less, a file shorter than L or no memory.
uint32_t ReadCountedString(char** text, int16_t* length, TIaPathFileReader* file);
void WriteCountedString(const char* text, TIaPathFileWriter* file);
// 1 when the counted string holds "Chunk de test" anywhere within its length;
// `text`, when given, receives the string up to its first zero.
uint32_t CheckPathFileTrailer(TIaPathFileReader* file, std::string* text = nullptr);
void WritePathFileTrailer(TIaPathFileWriter* file);

// Empties the graph and reads the file's nodes and links into it; a refused
// file leaves it empty (traced with `stem`). Segments come from the keys only
// while the game's Check_PP_In_Segments setting is 0. 1 when accepted.
uint32_t ReadPathFile(TIaPathGraph* graph, const uint8_t* data, size_t size, const char* stem);
// The file of the graph: nodes and links in index order, each node's
// predecessors then successors in list order, and the trailer.
TIaPathFileWriter WritePathFile(const TIaPathGraph& graph);
