"""Drives the real page through the WebKit remote inspector."""

import itertools
import json
import re
import time
import urllib.request

import websocket


class JavaScriptError(Exception):
    pass


class PageInspector:
    def __init__(self, port, timeout=30):
        deadline = time.monotonic() + timeout
        path = None
        while path is None:
            try:
                listing = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=2).read().decode()
                found = re.search(r"/socket/\d+/\d+/WebPage", listing)
                path = found.group(0) if found else None
            except OSError:
                pass
            if path is None:
                if time.monotonic() > deadline:
                    raise TimeoutError("the page never appeared in the inspector")
                time.sleep(0.1)
        self.socket = websocket.create_connection(f"ws://127.0.0.1:{port}{path}", timeout=timeout)
        self.ids = itertools.count(1)
        self.target = None
        while self.target is None:
            message = json.loads(self.socket.recv())
            if message.get("method") == "Target.targetCreated":
                self.target = message["params"]["targetInfo"]["targetId"]

    def close(self):
        self.socket.close()

    def _call(self, method, params, timeout=30):
        call_id = next(self.ids)
        inner = json.dumps({"id": call_id, "method": method, "params": params})
        self.socket.send(json.dumps({"id": next(self.ids), "method": "Target.sendMessageToTarget",
                                     "params": {"targetId": self.target, "message": inner}}))
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            message = json.loads(self.socket.recv())
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            answer = json.loads(message["params"]["message"])
            if answer.get("id") == call_id:
                if "error" in answer:
                    raise JavaScriptError(answer["error"].get("message"))
                return answer["result"]
        raise TimeoutError(f"no answer to {method}")

    def evaluate(self, expression, timeout=30):
        """The value of an expression; a promise is awaited. A thrown error or a
        rejection raises JavaScriptError with its text."""
        wrapped = f"Promise.resolve().then(() => ({expression}))"
        result = self._call("Runtime.evaluate", {"expression": wrapped}, timeout)
        if result.get("wasThrown"):
            raise JavaScriptError(_text_of(result["result"]))
        result = self._call("Runtime.awaitPromise",
                            {"promiseObjectId": result["result"]["objectId"], "returnByValue": True}, timeout)
        if result.get("wasThrown"):
            raise JavaScriptError(_text_of(result["result"]))
        return result["result"].get("value")

    def primary_font(self, selector):
        """The name of the font the engine draws the first element matching `selector` in."""
        root = self._call("DOM.getDocument", {})["root"]["nodeId"]
        node = self._call("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        return self._call("CSS.getFontDataForNode", {"nodeId": node})["primaryFont"]["displayName"]

    def emulate_media(self, media):
        """Draws the page for `media` ("print", "screen") as the engine would there."""
        self._call("Page.setEmulatedMedia", {"media": "" if media == "screen" else media})

    def reload(self):
        """Reloads the page and waits until the new one has loaded."""
        self._call("Page.reload", {})
        time.sleep(0.2)
        self.wait_for("document.readyState === 'complete'")

    def wait_for(self, expression, timeout=15, interval=0.1, show=None):
        """Polls until the expression is truthy; returns its value. On time-out the
        error says what `show` (an expression) read then, e.g. the text on screen."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except JavaScriptError:  # e.g. the page was replaced between two steps
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                seen = f"; the page shows {self.evaluate(show)!r}" if show else ""
                raise TimeoutError(f"still false after {timeout} s: {expression}{seen}")
            time.sleep(interval)


def _text_of(remote_object):
    if "value" in remote_object:
        return remote_object["value"]
    return remote_object.get("description")
