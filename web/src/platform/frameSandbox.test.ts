import { describe, expect, test } from "vitest";
import { foreignFrameAttributes, foreignFrameSandbox, showInForeignFrame, type FrameSandboxToken } from "./frameSandbox";

const PAGE = "app://main";
const DESK = "https://computer.example.com/vnc.html?token=t";
const tokens = (s: string) => s.split(" ").filter(Boolean);

describe("foreign frame sandbox", () => {
  test("a frame of another origin runs as itself but can never navigate the window", () => {
    expect(tokens(foreignFrameSandbox(DESK, [], PAGE))).toEqual(["allow-scripts", "allow-same-origin", "allow-forms", "allow-popups"]);
    // Whatever untyped code hands in: no top-navigation token, nothing unknown, no duplicates.
    const extra = ["allow-top-navigation", "allow-top-navigation-by-user-activation", "allow-top-navigation-to-custom-protocols",
      "allow-pointer-lock", "allow-scripts", "allow-everything", " allow-modals"] as unknown as FrameSandboxToken[];
    const got = tokens(foreignFrameSandbox(DESK, extra, PAGE));
    expect(got).toEqual(["allow-scripts", "allow-same-origin", "allow-forms", "allow-popups", "allow-pointer-lock"]);
    expect(got.some((t) => t.startsWith("allow-top-navigation"))).toBe(false);
  });

  test.each([
    ["the page's own origin", "app://main/index.html#/x"],
    ["a path of the page", "/vnc.html"],
    ["about:blank", "about:blank"],
    ["a data URL", "data:text/html,<p>x</p>"],
    ["not a URL", "http://["],
  ])("%s keeps no origin of its own in the frame", (_, src) => {
    expect(tokens(foreignFrameSandbox(src, [], PAGE))).toEqual(["allow-scripts", "allow-forms", "allow-popups"]);
  });

  test("an iframe gets the sandbox before its address", () => {
    const frame = document.createElement("iframe");
    const seen: string[] = [];
    const setAttribute = frame.setAttribute.bind(frame);
    frame.setAttribute = (name: string, value: string) => {
      seen.push(name);
      setAttribute(name, value);
    };
    Object.defineProperty(frame, "src", { set: () => seen.push("src"), configurable: true });
    showInForeignFrame(frame, DESK, ["allow-pointer-lock"]);
    expect(seen).toEqual(["sandbox", "src"]);
    expect(frame.getAttribute("sandbox")).toContain("allow-pointer-lock");
    expect(foreignFrameAttributes(DESK).src).toBe(DESK);
  });
});
