#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MessageBoxText, LongLinesBreakAtSpacesAndTheTextsOwnBreaksStay) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"court", 10, "court"},
      {"un deux trois quatre", 10, "un deux\ntrois\nquatre"},
      {"exactement dix", 10, "exactement\ndix"},
      {"anticonstitutionnellement oui", 10, "anticonstitutionnellement\noui"},
      {"ligne un\n\nfin de la ligne", 8, "ligne un\n\nfin de\nla ligne"},
      // Accented letters count once, not per byte.
      {"é é é é é", 9, "é é é é é"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_box_text(c.text, c.width), c.wrapped) << c.text;
  }
}

TEST(MessageBoxText, AFolderInUseTextFitsAScreenOfEightyCharacters) {
  const std::string text = wrap_box_text(
      "Corvane est déjà lancé dans ce dossier (/home/op/radio) : un seul programme à la fois "
      "peut utiliser memories.db. Fermez l'autre fenêtre Corvane, ou lancez celui-ci depuis un "
      "autre dossier.");
  std::size_t line = 0;
  for (const char c : text) {
    if (c == '\n') {
      line = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      EXPECT_LE(++line, 72u) << text;
    }
  }
  EXPECT_NE(text.find("autre dossier."), std::string::npos);
}

}  // namespace
}  // namespace corvane
