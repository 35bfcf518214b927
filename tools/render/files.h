// orvane-render's output files: names relative to the directory the tool was started in, "-"
// for standard output, and the two picture formats of a frame.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Notes the current directory as the one relative output names are taken from; called before
// --dir changes it.
void NoteStartDirectory();

// Opens File for writing, or hands out standard output for "-". Throws std::runtime_error with a
// message naming the file and the cause.
FILE* OpenOutput(const std::string& File);
// Closes what OpenOutput opened (flushes standard output); throws if that or the writing
// (Written false) failed.
void CloseOutput(const std::string& File, FILE* F, bool Written);

// Colour plane 0 as the blit takes it: Width x Height little-endian words, bottom row first.
void WriteRaw(const std::string& File, const std::vector<uint32_t>& Frame);
// The frame as an RGB PNG, top row first, as the window shows it.
void WritePng(const std::string& File, const std::vector<uint32_t>& Frame, int32_t Width,
              int32_t Height);
