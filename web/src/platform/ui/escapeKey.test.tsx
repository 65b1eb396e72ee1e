import { render } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { describe, expect, it, vi } from "vitest";
import { useEscapeKey } from "./escapeKey";

const escape = () => {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
};

function Panel({ onEscape, enabled }: { onEscape: () => void; enabled?: boolean }) {
  useEscapeKey(onEscape, enabled);
  return <div data-testid="panel" />;
}

/** Presses Escape in the commit that shows the panel before it, before any effect after paint. */
function PressAtOnce() {
  useLayoutEffect(escape, []);
  return null;
}

describe("useEscapeKey", () => {
  it("hears an Escape pressed as soon as the panel is in the page", () => {
    const onEscape = vi.fn();
    render(
      <>
        <Panel onEscape={onEscape} />
        <PressAtOnce />
      </>,
    );
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it("calls the latest handler, only while enabled and mounted, and on no other key", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = render(<Panel onEscape={first} />);
    rerender(<Panel onEscape={second} />);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    escape();
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    rerender(<Panel onEscape={second} enabled={false} />);
    escape();
    unmount();
    escape();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
