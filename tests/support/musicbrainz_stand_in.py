#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for MusicBrainz's web service and the Cover Art Archive on the
loopback address, for the tests: answers shaped as their documentation shows
(a disc ID lookup with its releases, media, tracks and artist credits; a
table-of-contents match's release list; 404 for an unknown disc; the
archive's 307 from /release/MBID/front-250 to the image), and the bad answers
the lookup must survive. Prints its port on stdout, then serves until killed.

usage: musicbrainz_stand_in.py SCENARIO REQUEST_LOG [DELAY_SECONDS]
"""

import base64
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCENARIO = sys.argv[1]
REQUEST_LOG = sys.argv[2]
DELAY = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0

RELEASE_ID = "76df3287-6cda-33eb-8e9a-044b5e15ffdd"
LATER_RELEASE_ID = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"
# An 8x8 JPEG, as ImageMagick writes one.
COVER = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkK"
    "DA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQ"
    "EBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAAIAAgDAREAAhEBAxEB/8QA"
    "FAABAAAAAAAAAAAAAAAAAAAAB//EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAA"
    "AAAH/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AFzWMn//Z")

lock = threading.Lock()
requests_seen = []


def track_count(query):
    numbers = query.get("toc", [""])[0].replace("+", " ").split()
    if len(numbers) < 3:
        return 0
    return int(numbers[1]) - int(numbers[0]) + 1


def title_of(name):
    if SCENARIO == "odd-names":
        return {"Stand-in Album": "Line\nbreak\x07 and \u202eoverride",
                "Stand-in Artist": "A" * 10000}.get(name, name + "\u202e\x1b[31m")
    return name


def release(release_id, date, tracks, disc_id):
    return {
        "id": release_id,
        "title": title_of("Stand-in Album"),
        "status": "Official",
        "date": date,
        "country": "XW",
        "artist-credit": [
            {"name": title_of("Stand-in Artist"), "joinphrase": " & ",
             "artist": {"id": "5b11f4ce-a62d-471e-81fc-a69a8278c7da", "name": "Stand-in Artist",
                        "sort-name": "Artist, Stand-in"}},
            {"name": "Friends", "joinphrase": "",
             "artist": {"id": "6b11f4ce-a62d-471e-81fc-a69a8278c7da", "name": "Friends",
                        "sort-name": "Friends"}},
        ],
        "media": [{
            "position": 1,
            "format": "CD",
            "track-count": tracks,
            "track-offset": 0,
            "discs": [{"id": disc_id, "sectors": 0, "offsets": []}],
            "tracks": [{
                "id": "1f0e%04d-0000-4000-8000-000000000000" % k,
                "number": str(k),
                "position": k,
                "title": title_of("Stand-in Song %d" % k),
                "length": 180000,
                "recording": {"id": "2f0e%04d-0000-4000-8000-000000000000" % k,
                              "title": "Stand-in Song %d" % k, "length": 180000},
            } for k in range(1, tracks + 1)],
        }],
    }


def disc_answer(disc_id, tracks):
    if SCENARIO == "fewer-tracks":
        tracks -= 1
    elif SCENARIO == "more-tracks":
        tracks += 1
    releases = [release(LATER_RELEASE_ID, "2004-05-06", tracks, disc_id),
                release(RELEASE_ID, "1991-09-24", tracks, disc_id)]
    if SCENARIO == "toc-match":
        # A table-of-contents match: a list of releases, without the disc itself.
        return {"release-count": len(releases), "release-offset": 0, "releases": releases}
    return {"id": disc_id, "offset-count": tracks, "sectors": 0, "offsets": [],
            "releases": releases}


class StandIn(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        with lock:
            requests_seen.append(url.path)
            count = len(requests_seen)
            with open(REQUEST_LOG, "a", encoding="utf-8") as log:
                log.write("%.3f\t%s\t%s\n" % (time.time(), self.path,
                                              self.headers.get("User-Agent", "")))
        if DELAY:
            time.sleep(DELAY)
        if url.path.startswith("/ws/2/discid/"):
            self.names(url.path.rsplit("/", 1)[1], query, count)
        elif url.path.startswith("/release/") and url.path.endswith("/front-250"):
            self.cover(url.path)
        elif url.path.startswith("/images/"):
            if SCENARIO == "cover-not-image":
                self.send(200, b"<html><body>Not here</body></html>", "image/jpeg")
            else:
                self.send(200, COVER, "image/jpeg")
        else:
            self.send(404, b'{"error": "Not Found"}')

    def names(self, disc_id, query, count):
        if SCENARIO == "silent":
            time.sleep(3600)
            return
        if SCENARIO == "not-found":
            self.send(404, json.dumps({"error": "Not Found", "help": "For usage, please see: "
                                       "https://musicbrainz.org/development/mmd"}).encode())
            return
        if SCENARIO == "busy" or (SCENARIO == "busy-then-found" and count == 1):
            retry = "3600" if SCENARIO == "busy" else "1"
            self.send(503, b'{"error": "Your requests are exceeding the allowable rate limit."}',
                      headers=[("Retry-After", retry)])
            return
        if SCENARIO == "names-redirect-loop":
            self.send(302, b"", headers=[("Location", self.path)])
            return
        if SCENARIO == "huge":
            size = 100 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b" " * 65536
            try:
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        body = json.dumps(disc_answer(disc_id, track_count(query)), indent=2).encode()
        if SCENARIO == "malformed":
            body = b"{\"releases\": [ {\"id\": oops ]"
        elif SCENARIO == "truncated":
            body = body[: len(body) // 2]
        self.send(200, body)

    def cover(self, path):
        if SCENARIO == "redirect-loop":
            self.send(307, b"", "text/plain", [("Location", path)])
            return
        mbid = path.split("/")[2]
        # As the archive does: a redirect to where the image is kept.
        self.send(307, b"", "text/plain",
                  [("Location", "http://127.0.0.1:%d/images/mbid-%s-250.jpg" %
                    (self.server.server_port, mbid))])


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), StandIn)
    server.daemon_threads = True
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
