// The host records read from native results: required keys, defaults, ranges and types.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/native/media.h"
#include "platform/native/sources.h"
#include "platform/native/system.h"

namespace kovane::native {
namespace {

using nlohmann::json;

// `base` with each key of `changes` set, or removed where the change is "<drop>".
json edited(json base, const json& changes) {
  // Only top-level keys are looked at. A change to a nested object such as "frame" replaces it
  // whole, so a test must spell out the members it wants to keep.
  for (const auto& [key, change] : changes.items()) {
    if (change == "<drop>") {
      base.erase(key);
    } else {
      // Also adds keys the base lacks, which is how optional ones such as "playable" or
      // "display_id" get into a record.
      base[key] = change;
    }
  }
  return base;
}

json media(const json& changes) {
  // Holds just the required keys. The optional playable and has_audio are left out so that the
  // unchanged record tests their defaults.
  return edited({{"duration_seconds", 1.5},
                 {"width", 1920},
                 {"height", 1080},
                 {"fps", 30},
                 {"codec", "h264"},
                 {"file_size", 1000}},
                changes);
}

json display(const json& changes) {
  // The sizes are written as integers although the record holds floating-point values, so reading
  // must accept both kinds of number.
  return edited({{"id", 1},
                 {"name", "Built-in"},
                 {"width", 1512},
                 {"height", 982},
                 {"pixel_width", 3024},
                 {"pixel_height", 1964},
                 {"scale_factor", 2},
                 {"refresh_rate", 60},
                 {"is_main", true},
                 {"frame", {{"x", 0}, {"y", 0}, {"width", 1512}, {"height", 982}}}},
                changes);
}

json window(const json& changes) {
  // Has no display_id, which is optional; the cases below add it as null.
  return edited({{"id", 7},
                 {"title", "Doc"},
                 {"app_name", "Editor"},
                 {"bundle_id", "org.editor"},
                 {"pid", 42},
                 {"frame", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}},
                 {"scale_factor", 1},
                 {"is_on_screen", true}},
                changes);
}

TEST(NativeRecords, MediaInfoDefaultsAndFaults) {
  struct Case {
    const char* name;
    json value;
    bool ok;
  };
  // Integer fields go by the JSON type, not the value: 1920.0 is refused although it is whole.
  // 4294967296 is 2^32, one more than 32 unsigned bits can hold. A null playable is refused, while
  // a missing one takes its default.
  const Case cases[] = {
      {"complete", media(json::object()), true},
      {"without codec", media({{"codec", "<drop>"}}), false},
      {"width with a fraction", media({{"width", 1920.0}}), false},
      {"negative height", media({{"height", -1}}), false},
      {"width beyond 32 bits", media({{"width", 4294967296LL}}), false},
      {"playable null", media({{"playable", nullptr}}), false},
      {"has_audio as text", media({{"has_audio", "true"}}), false},
      {"not an object", json::array(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_media_info(c.value).has_value(), c.ok);
  }
  // The record of the first case again, now for its values: the two defaults, and an integer fps
  // read as a floating-point number.
  auto info = read_media_info(media(json::object()));
  EXPECT_TRUE(info->playable);
  EXPECT_FALSE(info->has_audio);
  EXPECT_EQ(info->fps, 30.0);
}

TEST(NativeRecords, SmallResultRecords) {
  EXPECT_TRUE(read_audio_levels({{"window_seconds", 0.1}, {"levels_db", json::array()}})->levels_db.empty());
  // One null among the levels makes the whole record unreadable; it is neither skipped nor read as
  // silence.
  EXPECT_FALSE(read_audio_levels({{"window_seconds", 0.1}, {"levels_db", {-20.0, nullptr}}}));
  // A missing path and a null path both read as a record without a path. The checks look inside
  // the record here, while the one for the number 3 below expects no record at all.
  EXPECT_FALSE(read_saved_as(json::object())->path);
  EXPECT_FALSE(read_saved_as({{"path", nullptr}})->path);
  EXPECT_EQ(read_saved_as({{"path", "/home/u/a.mp4"}})->path, "/home/u/a.mp4");
  EXPECT_FALSE(read_saved_as({{"path", 3}}));

  // The unknown key "extra" is ignored, so the native side may add keys without breaking the host.
  auto native = read_native_thumbnail({{"jpeg_base64", ""}, {"width", 2}, {"height", 1}, {"extra", true}});
  ASSERT_TRUE(native);
  const auto thumbnail = to_thumbnail(*native);
  EXPECT_EQ(thumbnail.data_url, "data:image/jpeg;base64,");
  // Compared as text, so the order of the keys counts: width comes before height, which a sorted
  // JSON object would turn round.
  EXPECT_EQ(serialize_thumbnail(thumbnail), R"({"data_url":"data:image/jpeg;base64,","width":2,"height":1})");
}

TEST(NativeRecords, SourceListsFailAsAWhole) {
  struct Case {
    const char* name;
    json value;
    bool ok;
  };
  // A pid is a signed 32-bit number: -1 passes, while 3000000000 is above the maximum of
  // 2147483647. In the last case a good window stands beside a faulty one, and the list is refused
  // as a whole, not shortened.
  const Case cases[] = {
      {"empty list", json::array(), true},
      {"object instead of a list", json::object(), false},
      {"window without display", json::array({window(json::object())}), true},
      {"window with a null display", json::array({window({{"display_id", nullptr}})}), true},
      {"window with pid -1", json::array({window({{"pid", -1}})}), true},
      {"window pid beyond i32", json::array({window({{"pid", 3000000000LL}})}), false},
      {"one window without bundle id", json::array({window(json::object()), window({{"bundle_id", "<drop>"}})}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_windows(c.value).has_value(), c.ok);
  }
  EXPECT_FALSE(read_windows(json::array({window(json::object())}))->front().display_id);

  auto displays = read_displays(json::array({display(json::object())}));
  ASSERT_TRUE(displays);
  EXPECT_EQ(displays->front().width, 1512.0);
  // This frame replaces the full one and lacks its height, so the fault lies one level down and
  // must still fail the list.
  EXPECT_FALSE(read_displays(json::array({display({{"frame", {{"x", 0}, {"y", 0}, {"width", 1}}}})})));
  EXPECT_TRUE(
      read_displays(json::array({display({{"frame", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"z", 0}}}})})));

  const auto written = serialize_display(displays->front());
  // The width came in as the integer 1512 and goes out as a floating-point number, so the type
  // written does not depend on how the native side wrote it.
  EXPECT_TRUE(written["width"].is_number_float());
  EXPECT_EQ(written["frame"]["height"], 982.0);
  // The ten keys of the record above; a field added to the written form has to be counted here.
  EXPECT_EQ(written.size(), 10u);
  Display odd = displays->front();
  // JSON has no NaN. nlohmann would keep it as a number and print null only in the text, so
  // is_null shows that the writer itself puts a null there.
  odd.refresh_rate = std::nan("");
  EXPECT_TRUE(serialize_display(odd)["refresh_rate"].is_null());
}

TEST(NativeRecords, DevicesSelectionAndPointer) {
  const json device = {{"id", "d"}, {"name", "iPhone"}, {"kind", "phone"}, {"width", 1170}, {"height", 2532}};
  auto list = read_screen_device_list({{"devices", {device}}, {"status", "brand_new"}, {"guidance", ""}});
  ASSERT_TRUE(list);
  // The status of a device list is kept as plain text, so a value the host has never seen is
  // passed on. The permission status in the next test is an enumeration and refuses unknown texts.
  EXPECT_EQ(list->status, "brand_new");
  json bad = device;
  // Both a fraction and a negative width must fail, and the fault sits in a list element, so it
  // has to spread to the whole list.
  bad["width"] = 1170.5;
  EXPECT_FALSE(read_screen_device_list({{"devices", {bad}}, {"status", "ready"}, {"guidance", ""}}));
  bad["width"] = -1;
  EXPECT_FALSE(read_screen_device_list({{"devices", {bad}}, {"status", "ready"}, {"guidance", ""}}));

  const json rect = {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 50}};
  // A missing action means Capture. An explicit null or an unknown text is refused, so the default
  // never hides a faulty value.
  EXPECT_EQ(read_area_selection({{"display_id", 1}, {"rect", rect}})->action, AreaAction::Capture);
  EXPECT_EQ(read_area_selection({{"display_id", 1}, {"rect", rect}, {"action", "clipboard"}})->action,
            AreaAction::Clipboard);
  EXPECT_FALSE(read_area_selection({{"display_id", 1}, {"rect", rect}, {"action", "print"}}));
  EXPECT_FALSE(read_area_selection({{"display_id", 1}, {"rect", rect}, {"action", nullptr}}));
  // 4000000000 is beyond a signed 32-bit integer but within an unsigned one, so it catches an id
  // that is narrowed on the way.
  EXPECT_EQ(read_pointer_display({{"display_id", 4000000000LL}})->display_id, 4000000000u);
}

TEST(NativeRecords, PermissionsLaunchAtLoginAndSystemInfo) {
  const std::pair<PermissionKind, const char*> kinds[] = {{PermissionKind::ScreenRecording, "screen_recording"},
                                                          {PermissionKind::Microphone, "microphone"},
                                                          {PermissionKind::Camera, "camera"},
                                                          {PermissionKind::InputMonitoring, "input_monitoring"}};
  for (const auto& [kind, text] : kinds) EXPECT_EQ(permission_kind_params(kind), (json{{"kind", text}}));

  EXPECT_EQ(read_status_result({{"status", "not_determined"}})->status, PermissionStatus::NotDetermined);
  EXPECT_FALSE(read_status_result({{"status", nullptr}}));
  EXPECT_FALSE(read_status_result(json::object()));
  // "allowed" is not among the status texts; it must fail instead of being read as some default
  // status.
  EXPECT_FALSE(read_status_result({{"status", "allowed"}}));

  EXPECT_TRUE(read_launch_at_login_status({{"enabled", true}, {"requires_approval", true}})->requires_approval);
  // requires_approval has no default: leaving it out fails the record, unlike the optional keys of
  // the media record.
  EXPECT_FALSE(read_launch_at_login_status({{"enabled", true}}));
  EXPECT_EQ(serialize_launch_at_login_status({true, false}), R"({"enabled":true,"requires_approval":false})");

  // Complete but for one unknown key, which is ignored. The same object is then spoiled twice,
  // first by removing a required switch and then by giving it as text.
  json info = {{"os_version", "12.0.0"},
               {"arch", "x86_64"},
               {"supports_screen_capture_kit", true},
               {"supports_system_audio", true},
               {"supports_microphone_capture", true},
               {"supports_screenshot_manager", true},
               {"supports_hevc", false},
               {"supports_prores", true},
               {"extra", 1}};
  EXPECT_EQ(read_system_info(info)->os_version, "12.0.0");
  info.erase("supports_prores");
  EXPECT_FALSE(read_system_info(info));
  info["supports_prores"] = "true";
  EXPECT_FALSE(read_system_info(info));
}

}  // namespace
}  // namespace kovane::native
