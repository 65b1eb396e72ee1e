import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge } from "../../test/fake-bridge";
import { ShellErrorBoundary } from "./ShellErrorBoundary";
import { formatShellErrorReport, redactSessionTokens } from "./shellErrorReport";

function Crash({ when, thrown = new Error("view crashed") }: { when: boolean; thrown?: unknown }): string {
  if (when) throw thrown;
  return "all well";
}

const noText = () => Object.create(null) as unknown;
const throwingToString = () => ({
  toString() {
    throw new Error("no text");
  },
});
class UnreadableError extends Error {
  override get message(): string {
    throw new Error("no message");
  }
  override get stack(): string {
    throw new Error("no stack");
  }
}
const throwingMessage = () => new UnreadableError();

describe("formatShellErrorReport", () => {
  const at = new Date(Date.UTC(2026, 0, 31, 9, 5, 0, 7));

  test("seven lines, each ended by a line feed", () => {
    const error = new Error("boom");
    error.stack = "Error: boom\n    at View (view.tsx:3:9)";
    expect(formatShellErrorReport("Something broke", error, { componentStack: "\n    in View\n    in App" }, at)).toBe(
      "--- 2026-01-31T09:05:00.007Z ---\n" +
        "fallbackTitle: Something broke\n" +
        "message: boom\n" +
        "stack:\n" +
        "Error: boom\n    at View (view.tsx:3:9)\n" +
        "componentStack:\n" +
        "\n    in View\n    in App\n",
    );
  });

  test.each([
    ["an object without a prototype", noText, "[object Object]"],
    ["an object whose toString throws", throwingToString, "[object Object]"],
    ["an Error whose message and stack throw", throwingMessage, "[object Error]"],
    ["a symbol", () => Symbol("odd"), "Symbol(odd)"],
  ])("%s is described by its kind", (_, thrown, message) => {
    expect(formatShellErrorReport("T", thrown(), null, at)).toBe(`--- 2026-01-31T09:05:00.007Z ---\nfallbackTitle: T\nmessage: ${message}\nstack:\n\ncomponentStack:\n\n`);
  });

  test("a thrown value that is no Error, and no stacks, leave empty lines", () => {
    expect(formatShellErrorReport("T", "just text", null, at)).toBe(
      "--- 2026-01-31T09:05:00.007Z ---\nfallbackTitle: T\nmessage: just text\nstack:\n\ncomponentStack:\n\n",
    );
  });
});

describe("ShellErrorBoundary", () => {
  test("a crash shows the fallback, logs it to the console and appends a report to the shell log", async () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ShellErrorBoundary fallbackTitle="The chat view stopped">
        <Crash when />
      </ShellErrorBoundary>,
    );
    const fallback = screen.getByTestId("shell-error-boundary");
    expect(fallback.getAttribute("role")).toBe("alert");
    expect(fallback.textContent).toContain("The chat view stopped");
    expect(screen.getByTestId("shell-error-boundary-reload").textContent).toBe("Reload");
    expect(consoleError).toHaveBeenCalledWith("The chat view stopped", expect.objectContaining({ message: "view crashed" }), expect.any(String));
    await waitFor(() => expect(bridge.callsOf("write_shell_error_log")).toHaveLength(1));
    const text = bridge.callsOf("write_shell_error_log")[0]!.args.text as string;
    expect(text).toMatch(/^--- \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ---\nfallbackTitle: The chat view stopped\nmessage: view crashed\nstack:\n/);
    expect(text).toMatch(/componentStack:\n[\s\S]*Crash[\s\S]*\n$/);
  });

  test("a crash naming a desk session keeps its token out of the console and the log", async () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const url = "https://desk.test/s/abc/desktop/vnc.html?session_token=SECRET-1&path=s%2Fabc";
    render(
      <ShellErrorBoundary fallbackTitle="Computer panel crashed.">
        <Crash when thrown={new Error(`could not show ${url}`)} />
      </ShellErrorBoundary>,
    );
    await waitFor(() => expect(bridge.callsOf("write_shell_error_log")).toHaveLength(1));
    const text = bridge.callsOf("write_shell_error_log")[0]!.args.text as string;
    expect(text).toContain("message: could not show https://desk.test/s/abc/desktop/vnc.html?session_token=[redacted]&path=s%2Fabc\n");
    const own = consoleError.mock.calls.find(([first]) => first === "Computer panel crashed.")!;
    expect(JSON.stringify(own.slice(0, 2))).not.toContain("SECRET-1");
    expect(own[1]).toContain("session_token=[redacted]");
  });

  test.each([
    ["a plain token", "x?session_token=abc.DEF-1&y=2", "x?session_token=[redacted]&y=2"],
    ["in capitals, at the end", "SESSION_TOKEN=abc", "SESSION_TOKEN=[redacted]"],
    ["inside another URL's parameter", "?next=https%3A%2F%2Fd%2Fs%2Fa%3Fsession_token%3Dabc%2B1%26x%3D1", "?next=https%3A%2F%2Fd%2Fs%2Fa%3Fsession_token%3D[redacted]%26x%3D1"],
    ["quoted in a JSON text", '{"url":"https://d/s/a?session_token=abc"}', '{"url":"https://d/s/a?session_token=[redacted]"}'],
    ["two of them", "a?session_token=1 b?session_token=2#f", "a?session_token=[redacted] b?session_token=[redacted]#f"],
    ["none", "no token here", "no token here"],
  ])("redactSessionTokens: %s", (_, text, expected) => {
    expect(redactSessionTokens(text)).toBe(expected);
  });

  test("the fallback does not wait for the log, nor mind its failure", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installFakeBridge();
    bridge.handle("write_shell_error_log", () => new Promise(() => {}));
    render(
      <ShellErrorBoundary fallbackTitle="Stopped">
        <Crash when />
      </ShellErrorBoundary>,
    );
    expect(screen.getByTestId("shell-error-boundary")).toBeTruthy();
    bridge.uninstall();
    render(
      <ShellErrorBoundary fallbackTitle="Stopped again">
        <Crash when />
      </ShellErrorBoundary>,
    );
    expect(screen.getAllByTestId("shell-error-boundary")).toHaveLength(2);
  });

  test.each([
    ["an object without a prototype", noText],
    ["an object whose toString throws", throwingToString],
  ])("%s thrown, and a console that throws too, still show the fallback and send the report", async (_, thrown) => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    // Only the boundary's own call throws; React's development logging uses the console as well.
    vi.spyOn(console, "error").mockImplementation((first: unknown) => {
      if (first === "Stopped") throw new TypeError("Cannot convert object to primitive value");
    });
    render(
      <ShellErrorBoundary fallbackTitle="Stopped">
        <Crash when thrown={thrown()} />
      </ShellErrorBoundary>,
    );
    expect(screen.getByTestId("shell-error-boundary").textContent).toContain("Stopped");
    await waitFor(() => expect(bridge.callsOf("write_shell_error_log")).toHaveLength(1));
    expect(bridge.callsOf("write_shell_error_log")[0]!.args.text).toContain("\nmessage: [object Object]\n");
  });

  test("a new reset key brings the children back; the same key keeps the fallback", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const view = (key: string, crash: boolean) => (
      <ShellErrorBoundary fallbackTitle="Stopped" resetKey={key}>
        <Crash when={crash} />
      </ShellErrorBoundary>
    );
    const { rerender } = render(view("route-a", true));
    rerender(view("route-a", false));
    expect(screen.getByTestId("shell-error-boundary")).toBeTruthy();
    rerender(view("route-b", false));
    expect(screen.queryByTestId("shell-error-boundary")).toBeNull();
    expect(screen.getByText("all well")).toBeTruthy();
  });

  test("a crash caught as the key changes stays shown and is reported once", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    const { rerender } = render(
      <ShellErrorBoundary fallbackTitle="Stopped" resetKey="a">
        <Crash when={false} />
      </ShellErrorBoundary>,
    );
    rerender(
      <ShellErrorBoundary fallbackTitle="Stopped" resetKey="b">
        <Crash when />
      </ShellErrorBoundary>,
    );
    expect(screen.getByTestId("shell-error-boundary")).toBeTruthy();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(bridge.callsOf("write_shell_error_log")).toHaveLength(1);
  });

  test("Reload reloads the page", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    render(
      <ShellErrorBoundary fallbackTitle="Stopped">
        <Crash when />
      </ShellErrorBoundary>,
    );
    fireEvent.click(screen.getByTestId("shell-error-boundary-reload"));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
