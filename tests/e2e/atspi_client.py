"""A screen reader's side of AT-SPI, run on a desktop's session bus: finds a
program's objects, reads their roles, names, states, values and texts, sets
values, presses buttons, and records the events the program sends.

Run with the desktop's environment by Debian's own Python (python3-pyatspi).
It reads one JSON request a line on standard input and answers each with one
JSON line on standard output; it prints "ready" once its event listeners are
registered, so a program started after that sends them from its first event.

Requests (objects are given by their path of child indices from the
application):
  {"op": "tree", "pid": P}              every object of the application of P
  {"op": "set", "pid": P, "path": [..], "value": V}
  {"op": "press_named", "pid": P, "path": [..], "name": N}
                                        the object's action N (false when it
                                        offers none of that name)
  {"op": "events", "wait": [TYPE, ..], "timeout": S}
                                        the events since the last such request,
                                        once one of each TYPE (or a subtype) is
                                        among them or after S seconds
"""

import json
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ("object:property-change:accessible-value", "object:value-changed",
          "object:text-changed", "object:property-change:accessible-name")

events = []


def describe(acc):
    out = {"role": acc.getRoleName(), "name": acc.name or "",
           "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())}
    try:
        value = acc.queryValue()
        out["value"] = [value.minimumValue, value.currentValue, value.maximumValue]
    except NotImplementedError:
        pass
    try:
        text = acc.queryText()
        out["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    try:
        action = acc.queryAction()
        out["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    return out


def on_event(event):
    try:
        source = event.source
        who = {"role": source.getRoleName(), "name": source.name or ""}
    except Exception:  # the object may be gone already
        who = {}
    events.append(dict(who, type=str(event.type), detail1=event.detail1,
                       data=event.any_data if isinstance(event.any_data, (str, int, float))
                       else None))


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(acc, path, out):
    node = describe(acc)
    node["path"] = path
    out.append(node)
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, path + [i], out)


def at(pid, path):
    acc = application(pid)
    for i in path:
        acc = acc.getChildAtIndex(i)
    return acc


def pump(until, timeout):
    """Runs the main loop (which delivers the events) until until() or timeout."""
    context = GLib.MainContext.default()
    timed_out = []
    source = GLib.timeout_add(int(timeout * 1000), lambda: timed_out.append(True) and False)
    while not until() and not timed_out:
        context.iteration(True)
    if not timed_out:
        GLib.source_remove(source)
    while context.pending():
        context.iteration(False)


def answer(request):
    op = request["op"]
    if op == "tree":
        app = application(request["pid"])
        if app is None:
            return None
        out = []
        walk(app, [], out)
        return out
    if op == "set":
        at(request["pid"], request["path"]).queryValue().currentValue = float(request["value"])
        return True
    if op == "press_named":
        action = at(request["pid"], request["path"]).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == request["name"]:
                return bool(action.doAction(i))
        return False
    if op == "events":
        wanted = request.get("wait", [])
        pump(lambda: all(any(e["type"].startswith(w) for e in events) for w in wanted),
             request.get("timeout", 3) if wanted else 0)
        got = list(events)
        del events[:]
        return got
    raise ValueError("unknown request %r" % op)


def main():
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    # A call answered by the registry, which has then taken the listeners
    # in too: a program that starts after this learns of them at once.
    pyatspi.Registry.getDesktop(0).childCount
    print("ready", flush=True)
    for line in sys.stdin:
        try:
            reply = {"ok": answer(json.loads(line))}
        except Exception as e:  # reported to the checks, which fail on it
            reply = {"error": "%s: %s" % (type(e).__name__, e)}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
