#!/usr/bin/python3
"""Uses the updater's window over AT-SPI as a screen reader does: reads each screen's tree, runs
the buttons' actions, moves the focus with Tab and follows the events, and checks what it finds.

Usage: screen_reader.py update|no-file RESOURCES
  update   the program runs under the demo: language screen, Tab, OK, ready screen, Start, the
           updating screen with its bar, the completion screen, OK to quit.
  no-file  no update file: the combo box's German item, then OK, the error screen with its icon.
RESOURCES is the folder of the string tables. The trees read are printed as pyatspi shows them.
"""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "QTXUpdateProgram"
# How long a step waits for the program, the X server or the bus: a bound for a busy machine, the
# window tests' patience, not a guess of the usual time.
STEP_LIMIT_S = 120
LANGUAGES = ["English", "Français", "Deutsch", "Español", "Italiano", "Nederlands", "Русский",
             "Português", "简体中文", "繁體中文", "한국어", "日本語"]

events = []


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def slot(resources, language, number):
    """String slot `number` (1 and up) of a language's table, which holds slot n on line n + 5."""
    with open("%s/%s.txt" % (resources, language), encoding="utf-8-sig") as table:
        line = table.read().splitlines()[number + 4].strip()
    return line[1:-1]


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        child = desktop.getChildAtIndex(index)
        if child is not None and child.name == APPLICATION:
            return child
    return None


def descendants(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from descendants(child)


def text_of(accessible):
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def value_of(accessible):
    try:
        return accessible.queryValue().currentValue
    except NotImplementedError:
        return None


def has_state(accessible, state):
    return accessible.getState().contains(state)


def all_of(root, role):
    return [a for a in descendants(root) if a.getRole() == role]


def one(root, role, name=None):
    found = [a for a in all_of(root, role) if name is None or a.name == name]
    return found[0] if found else None


def texts(root):
    return [text_of(a) for a in all_of(root, pyatspi.ROLE_STATIC)]


def names(root, role):
    """Names as a listener knows them: read once, then kept up to date by the program's events."""
    return [a.name for a in all_of(root, role)]


def describe(accessible, depth=0):
    """The tree as pyatspi reads it: role, name, text, value, and the states a user hears."""
    line = "  " * depth + "%s %r" % (accessible.getRoleName(), accessible.name)
    text = text_of(accessible)
    if text is not None and text != accessible.name:
        line += " text=%r" % text
    value = value_of(accessible)
    if value is not None:
        line += " value=%.3f" % value
    try:
        actions = accessible.queryAction()
        line += " actions=%s" % [actions.getName(i) for i in range(actions.nActions)]
    except NotImplementedError:
        pass
    states = [name for name in ("focused", "active") if has_state(accessible, getattr(pyatspi, "STATE_" + name.upper()))]
    if states:
        line += " [%s]" % ",".join(states)
    lines = [line]
    if accessible.getRole() != pyatspi.ROLE_MENU:
        for index in range(accessible.childCount):
            lines += describe(accessible.getChildAtIndex(index), depth + 1)
    else:
        lines.append("  " * (depth + 1) + "(%d menu items)" % accessible.childCount)
    return lines


def show(title, root):
    print("--- %s" % title)
    print("\n".join(describe(root)))
    sys.stdout.flush()


def events_of(kind, source=None):
    return [e for e in events if e["type"].startswith(kind) and (source is None or e["source"] == source)]


def listen(event):
    events.append({"type": event.type, "source": event.source, "detail1": event.detail1, "time": time.monotonic()})


def until(condition, what):
    """A step of a scenario: waits until condition() gives something true, and yields it."""
    return (condition, what)


def keys_reach(frame):
    """Whether X sends the keys to the program's window: not to a pop-up that has just gone, nor to
    the root while the window manager gives the focus back, where a key would be lost."""
    focus = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, text=True)
    return focus.returncode == 0 and focus.stdout.strip() == frame.name


def button(root, name):
    return one(root, pyatspi.ROLE_PUSH_BUTTON, name)


def press(accessible):
    actions = accessible.queryAction()
    check(actions.nActions >= 1 and actions.getName(0) == "click", "%r offers no click: %s" % (accessible.name, actions.nActions))
    check(actions.doAction(0), "%r refused its click" % accessible.name)


def language_screen(resources):
    title = slot(resources, "english", 3)
    app = yield until(application, "the program on the accessibility bus")
    frame = yield until(lambda: one(app, pyatspi.ROLE_FRAME, title), "a frame named %r" % title)
    yield until(lambda: texts(app) == ["Language Selections", "Please select a language."], "the language screen's texts")
    show("language screen", app)

    # A screen reader reads a text by character and by word.
    heading = all_of(app, pyatspi.ROLE_STATIC)[0].queryText()
    check(heading.characterCount == 19 and heading.getCharacterAtOffset(1) == ord("a"), "the heading's characters")
    words = [heading.getTextAtOffset(12, pyatspi.TEXT_BOUNDARY_WORD_START), heading.getTextBeforeOffset(12, pyatspi.TEXT_BOUNDARY_WORD_START),
             heading.getTextAfterOffset(3, pyatspi.TEXT_BOUNDARY_WORD_START), heading.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_CHAR)]
    check([tuple(w) for w in words] == [("Selections", 9, 19), ("Language ", 0, 9), ("Selections", 9, 19), ("u", 4, 5)],
          "the heading's words and characters: %s" % words)

    combo = one(app, pyatspi.ROLE_COMBO_BOX)
    check(combo is not None and combo.name == "English", "the language box is not named by its language")
    items = [item.name for item in all_of(combo, pyatspi.ROLE_MENU_ITEM)]
    check(items == LANGUAGES, "the language box's items: %s" % items)
    selected = [item.name for item in all_of(combo, pyatspi.ROLE_MENU_ITEM) if has_state(item, pyatspi.STATE_SELECTED)]
    check(selected == ["English"], "the selected item: %s" % selected)
    check([b.name for b in all_of(app, pyatspi.ROLE_PUSH_BUTTON)] == ["Cancel", "OK"], "the language screen's buttons")
    return app, frame, combo


def update_scenario(resources):
    app, frame, combo = yield from language_screen(resources)

    # Tab takes the keyboard focus from the screen to the language box, and the tree says so.
    yield until(lambda: keys_reach(frame), "the keys going to the program's window")
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    yield until(lambda: has_state(combo, pyatspi.STATE_FOCUSED), "the focused state on the language box after Tab")
    yield until(lambda: events_of("focus", combo) or [e for e in events_of("object:state-changed:focused", combo) if e["detail1"] == 1],
                "a focus event for the language box")
    focused = [a.name for a in descendants(app) if has_state(a, pyatspi.STATE_FOCUSED)]
    check(focused == ["English"], "more than the language box is focused: %s" % focused)

    # Space opens the list, a window of its own: the focus goes to its item of the chosen language,
    # and Escape brings it back to the box.
    subprocess.run(["xdotool", "key", "space"], check=True)
    menu = yield until(lambda: [w for w in (app.getChildAtIndex(i) for i in range(app.childCount)) if w is not None and w != frame],
                       "the open language list")
    english = yield until(lambda: [a for a in descendants(menu[0]) if a.getRole() == pyatspi.ROLE_MENU_ITEM and a.name == "English"
                                   and has_state(a, pyatspi.STATE_FOCUSED)], "the focus on the list's English item")
    show("the open language list", menu[0])
    yield until(lambda: [e for e in events_of("object:state-changed:focused", english[0]) if e["detail1"] == 1]
                or events_of("focus", english[0]), "a focus event for the English item")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    yield until(lambda: app.childCount == 1 and has_state(combo, pyatspi.STATE_FOCUSED), "the focus back on the box after Escape")
    check(combo.name == "English", "Escape changed the language")
    yield until(lambda: keys_reach(frame), "the keys going to the program's window again")
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    cancel = button(app, "Cancel")
    yield until(lambda: has_state(cancel, pyatspi.STATE_FOCUSED), "the focus on Cancel after a second Tab")
    check(not has_state(combo, pyatspi.STATE_FOCUSED), "the language box keeps its focused state")

    # OK's action is OK's click: the ready screen follows, and says so with events.
    screen = all_of(app, pyatspi.ROLE_PANEL)[0]
    before = len(events_of("object:children-changed", screen))
    press(button(app, "OK"))
    yield until(lambda: names(app, pyatspi.ROLE_PUSH_BUTTON) == ["Close", "Start"]
                and any(t.startswith("Update Version: Ver. ") for t in names(app, pyatspi.ROLE_STATIC)), "the ready screen's names")
    show("ready screen", app)
    shown = names(app, pyatspi.ROLE_STATIC)
    check(shown == texts(app), "names and texts differ: %s, %s" % (shown, texts(app)))
    check(shown[0] == "Updates the version of your QTX-44 firmware.", "the ready screen's heading: %s" % shown)
    check(any(t.startswith("Start your QTX-44 in update mode") for t in shown), "the ready screen's step: %s" % shown)
    check(any(re.fullmatch(r"Current Version: Ver\. \d+\.\d\d", t) for t in shown), "the controller's version: %s" % shown)
    yield until(lambda: len(events_of("object:children-changed", screen)) > before, "children-changed for the new screen")

    # Start: the updating screen, whose bar's value moves while the controller takes the file.
    press(button(app, "Start"))
    bar = yield until(lambda: one(app, pyatspi.ROLE_PROGRESS_BAR), "the progress bar after Start")
    yield until(lambda: 0.0 < value_of(bar) < 1.0, "the bar's value moving")
    yield until(lambda: names(app, pyatspi.ROLE_STATIC)[:1] == ["Updating your QTX-44 firmware."], "the updating screen's heading")
    check(names(app, pyatspi.ROLE_PUSH_BUTTON) == [], "buttons on the updating screen")
    show("updating screen", app)
    updating_since = time.monotonic()
    first = value_of(bar)
    yield until(lambda: value_of(bar) >= first + 0.1, "the bar's value moving on from %.3f" % first)
    yield until(lambda: any("is now complete" in t for t in names(app, pyatspi.ROLE_STATIC))
                and names(app, pyatspi.ROLE_PUSH_BUTTON) == ["OK"], "the completion screen")
    show("completion screen", app)
    updating_for = time.monotonic() - updating_since

    told = [e["time"] for e in events_of("object:property-change:accessible-value")]
    check(len(told) >= 3, "only %d value changes were told" % len(told))
    # Told at most every 250 ms: four in a second of the update, and a few more where the bus held
    # some back at its start and let them go together. Counted, not timed as they arrive: on a busy
    # machine they arrive in bunches.
    check(len(told) <= 4 * updating_for + 5, "%d value changes were told in an update of %.1f s" % (len(told), updating_for))
    print("value changes told: %d in an update of %.1f s" % (len(told), updating_for))

    press(button(app, "OK"))
    yield until(lambda: application() is None, "the program gone after OK")


def no_file_scenario(resources):
    app, frame, combo = yield from language_screen(resources)

    # The German item's action picks German, as a click in the open list does.
    german = one(combo, pyatspi.ROLE_MENU_ITEM, "Deutsch")
    check(german.queryAction().doAction(0), "the German item refused its click")
    yield until(lambda: combo.name == "Deutsch" and button(app, slot(resources, "german", 6)) is not None, "the screen in German")
    yield until(lambda: frame.name == slot(resources, "german", 3), "the window's German title")
    check(events_of("object:property-change:accessible-name"), "no name change was told")

    press(button(app, "OK"))
    icon = yield until(lambda: one(app, pyatspi.ROLE_IMAGE), "the warning icon")
    yield until(lambda: names(app, pyatspi.ROLE_STATIC) == [slot(resources, "german", 10)], "the error screen's text")
    show("update-file error screen, German", app)
    check(icon.name == "Warnung", "the icon is named %r" % icon.name)
    check(texts(app) == names(app, pyatspi.ROLE_STATIC), "names and texts differ")
    press(button(app, "OK"))
    yield until(lambda: application() is None, "the program gone after OK")


def run(scenario):
    outcome = {"status": 0}
    steps = scenario
    state = {"step": None, "since": time.monotonic(), "value": None}

    def advance(value):
        try:
            state["step"] = steps.send(value)
            state["since"] = time.monotonic()
        except StopIteration:
            pyatspi.Registry.stop()
            return False
        return True

    def poll():
        try:
            condition, what = state["step"]
            try:
                result = condition()
            except Exception:   # an object gone while it is read: look again
                result = None
            if result:
                return advance(result)
            if time.monotonic() - state["since"] > STEP_LIMIT_S:
                if application() is not None:
                    show("the program's tree as it stands", application())
                raise Failure("waited %d s for %s" % (STEP_LIMIT_S, what))
            return True
        except Failure as failure:
            print("FAIL: %s" % failure, file=sys.stderr)
            outcome["status"] = 1
            pyatspi.Registry.stop()
            return False

    try:
        state["step"] = next(steps)
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1

    for kind in ("focus:", "object:state-changed:focused", "object:children-changed",
                 "object:property-change:accessible-value", "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(listen, kind)
    GLib.timeout_add(50, poll)
    pyatspi.Registry.start()
    return outcome["status"]


if __name__ == "__main__":
    scenarios = {"update": update_scenario, "no-file": no_file_scenario}
    if len(sys.argv) != 3 or sys.argv[1] not in scenarios:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run(scenarios[sys.argv[1]](sys.argv[2])))
