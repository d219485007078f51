/*
 * Puts text, images and files on the clipboard through the program's own commands and reads them
 * back with xclip, as another program would on pasting. The reading runs on a second thread while
 * the test's thread keeps GTK's main loop turning. The steps share one clipboard and one scratch
 * folder, so their order matters: text placed before the refused copies must still be there after
 * them. The share menu comes last and is found through the window it is attached to.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using testing::errorMessage;
using testing::invoke;

// Runs a command while this thread turns the main loop, which serves the clipboard to it.
std::string runServed(const std::string& command) {
  // The read blocks until the command closes its output. On the main loop's own thread that would
  // be a deadlock, with xclip waiting for an answer this process could not give.
  auto output = std::async(std::launch::async, [command] {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
      ::pclose(pipe);
    }
    return text;
  });
  // Both the wait and the loop's turn return at once, so the end of the command is noticed even
  // when no event comes. The short sleep keeps this from taking a whole processor.
  while (output.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return output.get();
}

std::string clipboard(const std::string& target) {
  // Rounded up to whole seconds, so that scaling never shortens the limit. Without a limit, an
  // xclip that gets no answer would keep runServed turning for good.
  const auto limit = std::chrono::ceil<std::chrono::seconds>(kovane::testing::scaled(std::chrono::seconds(10)));
  return runServed("timeout " + std::to_string(limit.count()) + " xclip -selection clipboard -t " + target +
                   " -o 2>/dev/null");
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a missing display, where gtk_init would end the whole test program.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display to own a clipboard on";
  }
};

// One test, so that no two processes of this suite fight over the display's one clipboard.
TEST_F(Clipboard, TextImagesAndFilesArriveAsThePastingProgramAsks) {
  testing::ScratchDir dir;
  ASSERT_EQ(errorMessage(invoke("copy_text_to_clipboard", {{"text", "Quarterly report ready"}})), "");
  EXPECT_EQ(clipboard("UTF8_STRING"), "Quarterly report ready");

  const auto pixels = testing::rampPixels(8, 6, image::PixelFormat::rgb);
  auto png = image::encode(testing::viewOf(pixels, 8, 6, image::PixelFormat::rgb), image::ImageKind::png);
  ASSERT_TRUE(png);
  const fs::path shot = dir / "shot.png";
  std::ofstream(shot, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const std::string uri = "file://" + shot.string();

  ASSERT_EQ(errorMessage(invoke("copy_image_to_clipboard", {{"path", shot.string()}})), "");
  EXPECT_EQ(clipboard("image/png"), std::string(png->begin(), png->end()));
  EXPECT_EQ(clipboard("text/uri-list"), uri + "\r\n");

  ASSERT_EQ(errorMessage(invoke("copy_image_to_clipboard", {{"path", shot.string()}, {"include_file_url", false}})),
            "");
  // TARGETS asks for the list of formats on offer, which shows that the file's address is absent
  // and not merely empty.
  const std::string targets = clipboard("TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos);
  EXPECT_EQ(targets.find("text/uri-list"), std::string::npos);

  ASSERT_EQ(errorMessage(invoke("copy_file_to_clipboard", {{"path", shot.string()}})), "");
  // The first line of this format names the action and the addresses follow, here without a line
  // break at the end.
  EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "copy\n" + uri);

  // A file that is no image, and base64 that is no image, leave the clipboard as it was.
  ASSERT_EQ(errorMessage(invoke("copy_text_to_clipboard", {{"text", "kept"}})), "");
  std::ofstream(dir / "notes.txt") << "not an image";
  EXPECT_EQ(errorMessage(invoke("copy_image_to_clipboard", {{"path", (dir / "notes.txt").string()}})),
            "The file is not a readable image");
  const struct {
    const char* name;
    std::string base64;
  } cases[] = {
      {"line break inside", "iVBORw0K\nGgo="},
      {"not an image", "aGVsbG8="},
      {"data URL", "data:image/png;base64,iVBORw0KGgo="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorMessage(invoke("copy_image_data_to_clipboard", {{"png_base64", c.base64}})),
              "png_base64 is not a readable image");
  }
  EXPECT_EQ(clipboard("UTF8_STRING"), "kept");

  // The share menu's Copy puts every shared file there, and the menu goes once it has closed.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  gtk_widget_show_all(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::ofstream(dir / "notes 2.txt") << "second";
  // The second round shows that sharing works again and that the first menu is gone: a leftover
  // would make the count 2.
  for (int share = 0; share < 2; ++share) {
    ASSERT_EQ(errorMessage(invoke("share_files",
                                  {{"paths", {shot.string(), (dir / "notes 2.txt").string()}}, {"anchor", nullptr}})),
              "");
    // This list belongs to GTK and must not be freed, unlike the list of children below, which is
    // the caller's.
    GList* menus = gtk_menu_get_for_attach_widget(window);
    ASSERT_EQ(g_list_length(menus), 1u);
    GtkWidget* menu = GTK_WIDGET(menus->data);
    GtkWidget* copy = nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* item = items; item != nullptr; item = item->next) {
      if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)), "Copy") == 0) copy = GTK_WIDGET(item->data);
    }
    g_list_free(items);
    ASSERT_NE(copy, nullptr);
    // TRUE also closes the menu, as a real click would.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), copy, TRUE);
    // Both files arrive in the order given, each line ending in CRLF, and the space in "notes
    // 2.txt" is written as %20.
    EXPECT_EQ(clipboard("text/uri-list"), uri + "\r\nfile://" + dir.path().string() + "/notes%202.txt\r\n");
    // Runs what closing the menu left pending, so that the count below is taken after its removal.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(g_list_length(gtk_menu_get_for_attach_widget(window)), 0u);
  }
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace kovane::native
