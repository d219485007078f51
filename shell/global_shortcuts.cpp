#include "shell/global_shortcuts.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <fmt/format.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "shell/accelerator.h"
#include "shell/gobject_ptr.h"

namespace kovane::shell {

struct GlobalShortcuts::Binding {
  GlobalShortcuts* owner = nullptr;
  std::string keystring;    // what keybinder grabbed
  std::string accelerator;  // what the caller registered
};

GlobalShortcuts::GlobalShortcuts(PressFn on_press) : on_press_(std::move(on_press)) {
#if defined(__SANITIZE_ADDRESS__)
  // keybinder opens an X connection of its own here and keeps it for the whole process: there is
  // no call that closes it, so the leak checker is told not to count it.
  __lsan::ScopedDisabler library_lifetime;
#endif
  keybinder_init();
}

GlobalShortcuts::~GlobalShortcuts() {
  unregister_all();
}

ShellStatus GlobalShortcuts::register_accelerator(std::string_view accelerator) {
  if (!keybinder_supported()) return std::unexpected(std::string("global shortcuts need an X11 session"));
  auto parsed = parse_accelerator_text(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string keystring = parsed->gtk_text();
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(keystring.c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected(fmt::format("GTK cannot read the accelerator `{}`", accelerator));
  GCharPtr canonical(gtk_accelerator_name(key, modifiers));
  if (bindings_.contains(canonical.get())) {
    return std::unexpected(fmt::format("{} is already registered", accelerator));
  }
  auto binding = std::make_unique<Binding>(Binding{this, keystring, std::string(accelerator)});
  if (!keybinder_bind(keystring.c_str(), on_key, binding.get())) {
    return std::unexpected(fmt::format("{} could not be grabbed; another application may hold it", accelerator));
  }
  bindings_.emplace(canonical.get(), std::move(binding));
  return {};
}

void GlobalShortcuts::unregister_all() {
  for (auto& [name, binding] : bindings_) keybinder_unbind(binding->keystring.c_str(), on_key);
  bindings_.clear();
}

void GlobalShortcuts::on_key(const char*, void* data) {
  auto* binding = static_cast<Binding*>(data);
  if (binding->owner->on_press_) binding->owner->on_press_(binding->accelerator);
}

}  // namespace kovane::shell
