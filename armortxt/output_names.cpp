#include "output_names.h"

namespace armortxt {

platform::PathPieces OutputNamePieces(const std::string& inputName, const std::string& outputName,
                                      bool multiPart) {
  platform::PathPieces pieces;
  if (!outputName.empty()) {
    pieces = platform::SplitPath(outputName);
  } else {
    pieces = platform::SplitPath(inputName);
    pieces.directory.clear();
    pieces.extension = ".64";
  }
  if (multiPart && pieces.name.size() > 6) pieces.name.resize(6);
  return pieces;
}

std::string PartNumberText(unsigned partNumber) {
  std::string text = std::to_string(partNumber);
  return partNumber < 10 ? "0" + text : text;
}

uint64_t CountPartsNeeded(uint64_t inputSize, int32_t linesPerPart) {
  uint64_t bytesPerPart = static_cast<uint64_t>(linesPerPart) * 54;
  if (bytesPerPart == 0) return 0;
  return inputSize / bytesPerPart + (inputSize % bytesPerPart != 0 ? 1 : 0);
}

}  // namespace armortxt
