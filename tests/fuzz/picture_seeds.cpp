// Writes the seed corpus of the picture header fuzz target into the folder
// given: every sample picture, whole.
#include <cstdio>
#include <fstream>
#include <string>

#include "picture_corpus.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_picture_seeds FOLDER\n");
    return 2;
  }
  for (const picture_bytes::NamedPicture& picture : picture_bytes::SamplePictures()) {
    std::ofstream out(std::string(argv[1]) + "/" + picture.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.bytes.data()),
              static_cast<std::streamsize>(picture.bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
