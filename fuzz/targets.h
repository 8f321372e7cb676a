// SPDX-License-Identifier: Apache-2.0
#pragma once

// One entry per fuzz target: feed it any bytes; it raises nothing and aborts when an
// invariant breaks. libFuzzer drives them (fuzz/), the tests replay the corpus.

#include <cstddef>
#include <cstdint>

namespace orvane::fuzz {

void separarParametros(const std::uint8_t* data, std::size_t size);
void condition(const std::uint8_t* data, std::size_t size);
void conversions(const std::uint8_t* data, std::size_t size);
void placeholders(const std::uint8_t* data, std::size_t size);
void arguments(const std::uint8_t* data, std::size_t size);

} // namespace orvane::fuzz
