import { describe, expect, test } from "vitest";
import { communityDeskOrigins, deskUrlUsable, deskViewerUrl, isDeskOrigin } from "./deskViewerUrl";

const PARAMS = "autoconnect=true&reconnect=true&reconnect_delay=2000&resize=scale";

describe("deskViewerUrl", () => {
  test.each([
    ["the tenant's viewer, relative", "/computer-desktop/vnc.html", `/computer-desktop/vnc.html?${PARAMS}&path=computer-desktop%2Fwebsockify`],
    ["a relative URL with a query and a fragment", " /computer-desktop/vnc.html?x=1#top ", `/computer-desktop/vnc.html?x=1&${PARAMS}&path=computer-desktop%2Fwebsockify#top`],
    [
      "a pool desk keeps its token",
      "https://desk.tavrin.test/s/abc/desktop/vnc.html?session_token=t1",
      `https://desk.tavrin.test/s/abc/desktop/vnc.html?session_token=t1&${PARAMS}&path=s%2Fabc%2Fdesktop%2Fwebsockify`,
    ],
    ["a pool desk without vnc.html", "https://desk.test/s/abc/desktop", `https://desk.test/s/abc/desktop?${PARAMS}&path=s%2Fabc%2Fdesktop%2Fwebsockify`],
    ["a pool desk path in capitals with a slash", "https://desk.test/S/Ab1/Desktop/VNC.html/", `https://desk.test/S/Ab1/Desktop/VNC.html/?${PARAMS}&path=s%2FAb1%2Fdesktop%2Fwebsockify`],
    ["the local desk on 6080", "http://127.0.0.1:6080/vnc.html", `http://127.0.0.1:6080/vnc.html?${PARAMS}&path=websockify`],
    ["localhost on 6080", "http://localhost:6080/vnc.html", `http://localhost:6080/vnc.html?${PARAMS}&path=websockify`],
    ["another loopback port", "http://127.0.0.1:6081/vnc.html", `http://127.0.0.1:6081/vnc.html?${PARAMS}&path=computer-desktop%2Fwebsockify`],
    [
      "parameters of the same name are replaced",
      "https://tenant.test/computer-desktop/vnc.html?resize=off&autoconnect=0",
      `https://tenant.test/computer-desktop/vnc.html?resize=scale&autoconnect=true&reconnect=true&reconnect_delay=2000&path=computer-desktop%2Fwebsockify`,
    ],
  ])("%s", (_, input, expected) => {
    expect(deskViewerUrl(input)).toBe(expected);
  });

  test.each([
    ["empty", ""],
    ["blank", "   "],
    ["missing", null],
    ["javascript:", "javascript:alert(document.cookie)"],
    ["javascript: in capitals", "JavaScript:alert(1)"],
    ["javascript: with a tab inside", "java\tscript:alert(1)"],
    ["javascript: with a line break inside", "java\nscript:alert(1)"],
    ["javascript: after a control character", "\u0001javascript:alert(1)"],
    ["data:", "data:text/html,<script>alert(1)</script>"],
    ["blob:", "blob:https://tenant.test/1234"],
    ["file:", "file:///etc/passwd"],
    ["vbscript:", "vbscript:msgbox(1)"],
    ["an unparsable absolute URL", "https://[::1"],
  ])("refuses %s", (_, input) => {
    expect(deskViewerUrl(input)).toBeNull();
  });
});

test.each([
  ["a token-bearing pool desk, token required", "https://d.test/s/a/desktop?session_token=t", true, true],
  ["a pool desk without its token, token required", "https://d.test/s/a/desktop", true, false],
  ["the same without the requirement", "https://d.test/s/a/desktop", false, true],
  ["a relative viewer, token required (no /s/ needs none, but it is no absolute URL)", "/computer-desktop/vnc.html", true, false],
  ["a relative viewer, no token required", "/computer-desktop/vnc.html", false, true],
  ["blank", "  ", false, false],
])("deskUrlUsable: %s", (_, url, tokenRequired, expected) => {
  expect(deskUrlUsable(url, tokenRequired)).toBe(expected);
});

describe("desk origins", () => {
  // A community of the tenant domain whose agents' desks come from the isolated pool.
  const origins = communityDeskOrigins({
    tenantUrl: "wss://acme.tavrin.test",
    computerDesktopUrl: "https://computer.tavrin.test/computer-desktop/vnc.html",
    isolatedComputerHost: "computer.tavrin.test",
  });

  test("the community's own, its desktop viewer's, the pool's and this computer's viewer", () => {
    expect(origins).toEqual(["https://acme.tavrin.test", "https://computer.tavrin.test", "http://127.0.0.1:6080"]);
    expect(communityDeskOrigins(null)).toEqual([]);
  });

  test.each([
    ["a presenter join on the tenant's own origin", "https://acme.tavrin.test/computer/desk/scout/vnc.html", true],
    ["a pool desk", "https://computer.tavrin.test/s/abc/desktop/vnc.html?session_token=t1", true],
    ["the local desk", "http://127.0.0.1:6080/vnc.html?autoconnect=true", true],
    ["a join on a foreign origin", "https://desk.elsewhere.test/vnc.html", false],
    ["another community of the tenant domain", "https://beta.tavrin.test/computer/desk/scout/vnc.html", false],
    ["another port on this computer", "http://127.0.0.1:8080/vnc.html", false],
    ["the tenant's host over plain http", "http://acme.tavrin.test/computer/desk/scout/vnc.html", false],
    ["a relative address, read against the app's own origin", "/computer-desktop/vnc.html", false],
    ["a script address", "javascript:alert(1)", false],
  ])("%s: %s", (_, url, allowed) => {
    expect(isDeskOrigin(url, origins, "app://main/index.html")).toBe(allowed);
  });
});
