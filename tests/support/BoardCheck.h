// Checks of whole boards for the drawing tests: a CRC-32 of a board's size
// and pixels, and a comparison that, on a mismatch, writes the board as a PNG
// into the test output folder so a person can look at what went wrong.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "media/NimbraSheet.h"

namespace kivo::test {

// CRC-32 (zlib's) of the width and height (32-bit little-endian each)
// followed by every pixel (16-bit little-endian), row by row from the top.
uint32_t BoardCrc(const TNimbraBoard& board);
// The same CRC of width x height pixels whose rows start pitchBytes apart.
uint32_t PixelsCrc(const uint16_t* pixels, int width, int height, int pitchBytes);

// Writes the board as a truecolour PNG (8 bits a channel); false when the
// file cannot be written.
bool WriteBoardPng(const TNimbraBoard& board, const std::string& path);

// The folder for files the tests leave behind (created on demand).
std::string TestOutputDir();

// Success when the board's CRC is expected; otherwise writes
// <output dir>/<name>.png and fails with the actual CRC and the file's path.
::testing::AssertionResult BoardMatches(const TNimbraBoard& board, uint32_t expected,
                                        const std::string& name);

} // namespace kivo::test
