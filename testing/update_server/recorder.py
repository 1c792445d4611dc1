"""Keeps every request the server received, in arrival order, in memory for
GET /_control/requests and as JSON lines in a log file."""

import collections
import json
import threading
import time
from urllib.parse import unquote


def query_items(raw_query):
    """Key/value pairs in their order. A plus sign stays a plus sign: the
    client sends it unencoded as itself."""
    items = []
    for part in raw_query.split("&") if raw_query else ():
        key, _, value = part.partition("=")
        items.append([unquote(key), unquote(value)])
    return items


class Recorder:
    def __init__(self, log_path):
        self._lock = threading.Lock()
        self._requests = []
        # Per path, so that counting stays cheap however long the log grows.
        self._counts = collections.Counter()
        self._next_seq = 1
        self._log = open(log_path, "a", encoding="utf-8")

    def record(self, listener, method, target, headers):
        path, _, raw_query = target.partition("?")
        with self._lock:
            entry = {
                "seq": self._next_seq,
                "time": time.time(),
                "listener": listener,
                "method": method,
                "path": path,
                "query": raw_query,
                "queryItems": query_items(raw_query),
                "headers": [[k, v] for k, v in headers.items()],
                "userAgent": headers.get("User-Agent"),
            }
            self._next_seq += 1
            self._requests.append(entry)
            self._counts[path] += 1
            self._log.write(json.dumps(entry) + "\n")
            self._log.flush()
        return entry

    def requests(self):
        with self._lock:
            return list(self._requests)

    def count(self, path):
        """How many requests for path arrived so far, the current one included."""
        with self._lock:
            return self._counts[path]

    def clear(self):
        with self._lock:
            self._requests.clear()
            self._counts.clear()

    def close(self):
        with self._lock:
            self._log.close()
