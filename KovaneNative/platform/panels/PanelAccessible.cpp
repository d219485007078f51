/*
 * Presents controls that a panel only paints to assistive technology as ATK objects. Each window
 * carries a WindowState whose hooks supply the current list of controls; currentObjects compares
 * that list with the last one and either updates the existing objects or builds new ones. The
 * window's accessible lists its real widgets first and the painted controls after them, and
 * containers list their own children. Clicks travel back through the hooks from the main loop. The
 * hooks are borrowed, so their owner has to call forgetAccessibleHooks before they go away.
 */
#include "platform/panels/PanelAccessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovane::native::panels::gtk {
namespace {

// The name under which the WindowState is attached to the window object.
constexpr const char* kStateKey = "kovane-panel-accessible";

// What a panel window keeps for its accessible: the hooks and the controls' objects, made again
// whenever the controls themselves (not only their places) change.
struct WindowState {
  // Not owned; null once the panel has called forgetAccessibleHooks.
  AccessibleHooks* hooks = nullptr;
  // The list the objects were last matched to: known[i] describes objects[i].
  std::vector<AccessibleControl> known;
  // Holds one reference to each object, given up in releaseObjects.
  std::vector<AtkObject*> objects;
  bool looked = false;  // assistive technology has asked for the controls
};

// Null both for a missing window and for one without this state, so callers need a single check.
WindowState* stateOf(GtkWidget* window) {
  return window != nullptr ? static_cast<WindowState*>(g_object_get_data(G_OBJECT(window), kStateKey)) : nullptr;
}

// ---- One painted control.

struct KovaneControlAccessible {
  // Must stay the first member: GObject casts treat a pointer to this struct as a pointer to its
  // parent.
  AtkObject parent;
  // A plain pointer without a reference; releaseObjects sets it to null.
  GtkWidget* window;  // none once the window has gone
  AccessibleControl control;
  int index;     // among the children of its container
  int position;  // in the panel's list of controls
};
struct KovaneControlAccessibleClass {
  AtkObjectClass parent;
};

void controlComponentInit(AtkComponentIface* iface);
void controlActionInit(AtkActionIface* iface);

// The macro defines control_accessible_get_type and control_accessible_parent_class, and expects
// init functions with exactly this prefix.
G_DEFINE_TYPE_WITH_CODE(KovaneControlAccessible, control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, controlComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, controlActionInit))

KovaneControlAccessible* asControl(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, control_accessible_get_type(), KovaneControlAccessible);
}

void control_accessible_init(KovaneControlAccessible* self) {
  self->window = nullptr;
  // GObject allocates the instance as raw zeroed memory and runs no C++ constructors, so the
  // control is constructed in place; controlFinalize destroys it by hand.
  new (&self->control) AccessibleControl();
  self->index = 0;
  self->position = 0;
}

void controlFinalize(GObject* object) {
  asControl(object)->control.~AccessibleControl();
  // Chained last, after the C++ member is gone, so the parent class can release its own part.
  G_OBJECT_CLASS(control_accessible_parent_class)->finalize(object);
}

gint controlIndexInParent(AtkObject* object) {
  return asControl(object)->index;
}

// Assistive technology may still hold an object after the panel dropped it. Such an object has no
// window and reports itself defunct, with none of the control's own states. The caller owns the
// returned set.
AtkStateSet* controlStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(control_accessible_parent_class)->ref_state_set(object);
  const auto* self = asControl(object);
  if (self->window == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (gtk_widget_get_mapped(self->window)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  if (self->control.enabled) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (self->control.checked) atk_state_set_add_state(states, ATK_STATE_CHECKED);
  return states;
}

// The objects of the controls that `container` holds (-1: the window), as last made.
std::vector<AtkObject*> childrenOf(const WindowState& state, int container) {
  std::vector<AtkObject*> out;
  // Both lengths are checked because known is replaced before objects is refilled, so they can
  // differ while a rebuild is under way.
  for (std::size_t i = 0; i < state.objects.size() && i < state.known.size(); ++i) {
    if (state.known[i].container == container) out.push_back(state.objects[i]);
  }
  return out;
}

// Counts controls whose container is this one's place in the list. It reads the objects as last
// made and does not ask the panel again.
gint controlChildCount(AtkObject* object) {
  const auto* self = asControl(object);
  const WindowState* state = stateOf(self->window);
  return state != nullptr ? static_cast<gint>(childrenOf(*state, self->position).size()) : 0;
}

AtkObject* controlChild(AtkObject* object, gint index) {
  const auto* self = asControl(object);
  const WindowState* state = stateOf(self->window);
  if (state == nullptr || index < 0) return nullptr;
  const auto children = childrenOf(*state, self->position);
  // ATK expects ref_child to hand over a reference of the caller's own; an index past the end
  // gives null.
  return static_cast<std::size_t>(index) < children.size() ? ATK_OBJECT(g_object_ref(children[index])) : nullptr;
}

void control_accessible_class_init(KovaneControlAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = controlFinalize;
  ATK_OBJECT_CLASS(klass)->get_index_in_parent = controlIndexInParent;
  ATK_OBJECT_CLASS(klass)->ref_state_set = controlStates;
  ATK_OBJECT_CLASS(klass)->get_n_children = controlChildCount;
  ATK_OBJECT_CLASS(klass)->ref_child = controlChild;
}

// The frame is kept in panel points and rounded to whole ones. Window and parent coordinates are
// returned as they are; otherwise the window's origin is added: x = 12.6 becomes 13, and with the
// window at 500 it becomes 513. Without a window the panel coordinates stand.
void controlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  const auto* self = asControl(component);
  const Rect& f = self->control.frame;
  *x = static_cast<gint>(std::lround(f.x));
  *y = static_cast<gint>(std::lround(f.y));
  *width = static_cast<gint>(std::lround(f.width));
  *height = static_cast<gint>(std::lround(f.height));
  GdkWindow* window = self->window != nullptr ? gtk_widget_get_window(self->window) : nullptr;
  if (window == nullptr || type == ATK_XY_WINDOW || type == ATK_XY_PARENT) return;
  gint originX = 0;
  gint originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  *x += originX;
  *y += originY;
}

void controlComponentInit(AtkComponentIface* iface) {
  iface->get_extents = controlExtents;
}

// A control has either one action, "click" at index 0, or none.
gint controlActionCount(AtkAction* action) {
  return asControl(action)->control.pressable ? 1 : 0;
}

const gchar* controlActionName(AtkAction* action, gint index) {
  return index == 0 && asControl(action)->control.pressable ? "click" : nullptr;
}

// The click runs from the main loop: assistive technology's call returns first, and the panel may
// close itself on the click.
gboolean controlClick(AtkAction* action, gint index) {
  auto* self = asControl(action);
  if (index != 0 || self->window == nullptr || !self->control.enabled || !self->control.pressable) return FALSE;
  struct Click {
    GtkWidget* window;
    Point at;
  };
  const Rect& f = self->control.frame;
  // The reference keeps the window object alive until the idle call has run, even if the panel
  // closes in between.
  g_object_ref(self->window);
  g_idle_add(
      +[](gpointer data) {
        auto* click = static_cast<Click*>(data);
        // Looked up again at this point, because the panel may have withdrawn its hooks since the
        // click was queued; then nothing happens.
        if (auto* state = stateOf(click->window); state != nullptr && state->hooks != nullptr && state->hooks->click) {
          state->hooks->click(click->at);
        }
        g_object_unref(click->window);
        delete click;
        return G_SOURCE_REMOVE;
      },
      new Click{self->window, Point{f.x + f.width / 2, f.y + f.height / 2}});
  // Says only that the click was queued. Its point is the middle of the frame as it was at the
  // request: a frame at (36, 14) sized 24 x 24 gives (48, 26).
  return TRUE;
}

void controlActionInit(AtkActionIface* iface) {
  iface->get_n_actions = controlActionCount;
  iface->get_name = controlActionName;
  iface->do_action = controlClick;
}

// ---- A painted control that shows a number: the same, with AtkValue.

struct KovaneValueAccessible {
  // First member again, which lets asControl and the functions above work on this type unchanged.
  KovaneControlAccessible parent;
};
struct KovaneValueAccessibleClass {
  KovaneControlAccessibleClass parent;
};

void valueInit(AtkValueIface* iface);

// Derives from the control type, so position, states, children and the click action are inherited
// and only AtkValue is added.
G_DEFINE_TYPE_WITH_CODE(KovaneValueAccessible, value_accessible, control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, valueInit))

void value_accessible_init(KovaneValueAccessible*) {}
void value_accessible_class_init(KovaneValueAccessibleClass*) {}

AccessibleValue valueOf(gpointer object) {
  // A control without a value yields a default one, so callers need no check.
  return asControl(object)->control.value.value_or(AccessibleValue{});
}

// Whole numbers as they are painted, without a decimal point.
std::string valueText(double value) {
  char text[32];
  // The bound keeps the conversion to long long in range. 42.0 gives "42" and 0.5 gives "0.5";
  // infinities and NaN take the other branch, where %g keeps six significant digits.
  if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(text, sizeof text, "%g", value);
  }
  return text;
}

void setDouble(GValue* out, double value) {
  // g_value_init requires a zeroed GValue, so this must run once per value handed in.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, value);
}

void valueCurrent(AtkValue* value, GValue* out) {
  setDouble(out, valueOf(value).current);
}
void valueMinimum(AtkValue* value, GValue* out) {
  setDouble(out, valueOf(value).minimum);
}
void valueMaximum(AtkValue* value, GValue* out) {
  setDouble(out, valueOf(value).maximum);
}

// Either output may be null when the caller does not want it. The text is a fresh copy that the
// caller frees.
void valueAndText(AtkValue* value, gdouble* current, gchar** text) {
  const double now = valueOf(value).current;
  if (current != nullptr) *current = now;
  if (text != nullptr) *text = g_strdup(valueText(now).c_str());
}

AtkRange* valueRange(AtkValue* value) {
  const auto v = valueOf(value);
  // A new range on every call, owned by the caller; it has no description.
  return atk_range_new(v.minimum, v.maximum, nullptr);
}

void valueInit(AtkValueIface* iface) {
  iface->get_current_value = valueCurrent;
  iface->get_minimum_value = valueMinimum;
  iface->get_maximum_value = valueMaximum;
  iface->get_value_and_text = valueAndText;
  iface->get_range = valueRange;
}

// Gives a control's object what the control is now, and announces each change: its name, its
// states and its value.
void update(AtkObject* atk, const AccessibleControl& now) {
  auto* self = asControl(atk);
  // The old control is copied and the new one stored before anything is announced, so a listener
  // that queries the object during a notification already gets the new state.
  const AccessibleControl before = self->control;
  self->control = now;
  if (now.name != before.name) atk_object_set_name(atk, now.name.c_str());
  if (now.enabled != before.enabled) {
    // ENABLED and SENSITIVE move together, matching how controlStates reports them.
    atk_object_notify_state_change(atk, ATK_STATE_ENABLED, now.enabled);
    atk_object_notify_state_change(atk, ATK_STATE_SENSITIVE, now.enabled);
  }
  if (now.checked != before.checked) atk_object_notify_state_change(atk, ATK_STATE_CHECKED, now.checked);
  if (now.value && now.value != before.value) {
    // Announced in both ways ATK has for values: the property notification and the signal that
    // carries number and text.
    g_object_notify(G_OBJECT(atk), "accessible-value");
    g_signal_emit_by_name(atk, "value-changed", now.value->current, valueText(now.value->current).c_str());
  }
}

// The window pointer is cleared before the reference is given up, since others may hold the object
// longer; from then on it reports itself defunct and refuses clicks.
void releaseObjects(WindowState& state) {
  for (AtkObject* object : state.objects) {
    asControl(object)->window = nullptr;
    g_object_unref(object);
  }
  state.objects.clear();
}

// Called by GObject when the data attached to the window is dropped, so the state needs no other
// owner.
void destroyState(gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  releaseObjects(*state);
  delete state;
}

// The controls as the panel has them now; new objects when what they are changed, the same ones
// moved when only their places did.
const std::vector<AtkObject*>& currentObjects(GtkWidget* window, AtkObject* parent) {
  // The function returns a reference, so the empty answer needs storage that lasts.
  static const std::vector<AtkObject*> none;
  WindowState* state = stateOf(window);
  if (state == nullptr) return none;
  std::vector<AccessibleControl> controls;
  // Once the hooks are withdrawn the list is empty, which releases any objects left from before.
  if (state->hooks != nullptr && state->hooks->controls) controls = state->hooks->controls();
  // A container comes before what it holds; anything else hangs off the window.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // A container must have a smaller index than its content, because its object is looked up
    // below while the list is still being filled. Control 2 naming container 5, or itself, is
    // moved to the window; this also rules out cycles.
    if (controls[i].container >= static_cast<int>(i) || controls[i].container < -1) controls[i].container = -1;
  }
  if (controls == state->known) return state->objects;
  // The same controls with new places, names, states or values keep their objects.
  const bool sameKinds =
      controls.size() == state->known.size() && std::equal(controls.begin(), controls.end(), state->known.begin(),
                                                           [](const AccessibleControl& a, const AccessibleControl& b) {
                                                             // Role and container are set only when an object is
                                                             // made, and having a value decides its type, so a
                                                             // difference in any of these calls for new objects.
                                                             return a.role == b.role && a.container == b.container &&
                                                                    a.value.has_value() == b.value.has_value();
                                                           });
  // Stored before update announces changes: a listener asking for the controls again then finds
  // the list unchanged and gets the same objects.
  state->known = controls;
  if (sameKinds) {
    for (std::size_t i = 0; i < controls.size(); ++i) update(state->objects[i], controls[i]);
    return state->objects;
  }
  releaseObjects(*state);
  // Slot 0 counts for the window (-1) and slot c + 1 for container c. Containers -1, 0, 0, -1 give
  // the indices 0, 0, 1, 1.
  std::vector<int> siblings(controls.size() + 1, 0);  // children counted so far, by container (+1)
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // The type is chosen by whether the control has a value; only the value type offers AtkValue.
    auto* object = asControl(
        g_object_new(controls[i].value ? value_accessible_get_type() : control_accessible_get_type(), nullptr));
    object->window = window;
    object->control = controls[i];
    object->position = static_cast<int>(i);
    const int container = controls[i].container;
    object->index = siblings[static_cast<std::size_t>(container + 1)]++;
    AtkObject* atk = ATK_OBJECT(object);
    atk_object_set_role(atk, controls[i].role);
    atk_object_set_name(atk, controls[i].name.c_str());
    // The container's object already exists, because its index is smaller than this one's.
    atk_object_set_parent(atk, container < 0 ? parent : state->objects[static_cast<std::size_t>(container)]);
    state->objects.push_back(atk);
  }
  return state->objects;
}

// ---- The panel window's accessible: its widgets' children, then the painted controls.

struct KovanePanelAccessible {
  // Extends GTK's own window accessible, so everything but the child list behaves as for other
  // windows.
  GtkWindowAccessible parent;
};
struct KovanePanelAccessibleClass {
  GtkWindowAccessibleClass parent;
};

G_DEFINE_TYPE(KovanePanelAccessible, panel_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

void panel_accessible_init(KovanePanelAccessible*) {}

GtkWidget* windowOf(AtkObject* object) {
  return gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
}

// The controls the window holds directly, made afresh when the panel's controls changed.
std::vector<AtkObject*> windowControls(AtkObject* object) {
  GtkWidget* window = windowOf(object);
  // Asking for the children is what turns on the updates in refreshAccessible.
  if (WindowState* state = stateOf(window)) state->looked = true;
  currentObjects(window, object);
  const WindowState* state = stateOf(window);
  return state != nullptr ? childrenOf(*state, -1) : std::vector<AtkObject*>{};
}

// Both this and panelChild bring the controls up to date first, so a count and a later lookup can
// differ if the panel changed in between.
gint panelChildCount(AtkObject* object) {
  const gint widgets = ATK_OBJECT_CLASS(panel_accessible_parent_class)->get_n_children(object);
  return widgets + static_cast<gint>(windowControls(object).size());
}

AtkObject* panelChild(AtkObject* object, gint index) {
  const gint widgets = ATK_OBJECT_CLASS(panel_accessible_parent_class)->get_n_children(object);
  // Real widgets take the first indices and are left to the parent class. With one widget, index 2
  // is the second painted control.
  if (index < widgets) return ATK_OBJECT_CLASS(panel_accessible_parent_class)->ref_child(object, index);
  const auto controls = windowControls(object);
  const auto at = static_cast<std::size_t>(index - widgets);
  return at < controls.size() ? ATK_OBJECT(g_object_ref(controls[at])) : nullptr;
}

void panel_accessible_class_init(KovanePanelAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->get_n_children = panelChildCount;
  ATK_OBJECT_CLASS(klass)->ref_child = panelChild;
}

// ---- A GtkWindow whose accessible is the one above.

struct KovanePanelWidget {
  GtkWindow parent;
};
struct KovanePanelWidgetClass {
  GtkWindowClass parent;
};

G_DEFINE_TYPE(KovanePanelWidget, panel_widget, GTK_TYPE_WINDOW)

void panel_widget_init(KovanePanelWidget*) {}

void panel_widget_class_init(KovanePanelWidgetClass* klass) {
  // Makes GTK create a KovanePanelAccessible for each window of this class when its accessible is
  // asked for.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), panel_accessible_get_type());
}

}  // namespace

// The hooks are borrowed, while the state belongs to the window and is freed with it.
GtkWidget* newAccessibleWindow(GtkWindowType type, AccessibleHooks* hooks) {
  GtkWidget* window = GTK_WIDGET(g_object_new(panel_widget_get_type(), "type", type, nullptr));
  auto* state = new WindowState();
  state->hooks = hooks;
  g_object_set_data_full(G_OBJECT(window), kStateKey, state, destroyState);
  return window;
}

void forgetAccessibleHooks(GtkWidget* window) {
  // The objects stay until the next comparison, but clicks, including queued ones, do nothing from
  // now on.
  if (WindowState* state = stateOf(window)) state->hooks = nullptr;
}

// Does nothing until assistive technology has asked for the controls, so panels that nobody
// inspects build no objects.
void refreshAccessible(GtkWidget* window) {
  const WindowState* state = stateOf(window);
  if (state == nullptr || !state->looked) return;
  currentObjects(window, gtk_widget_get_accessible(window));
}

}  // namespace kovane::native::panels::gtk
