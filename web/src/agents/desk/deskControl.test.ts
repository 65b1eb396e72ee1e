import { describe, expect, test } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { controlBlockFor, holderAttribute, useDeskControl, type ControlHolder, type DeskStream } from "./deskControl";

describe("the control block", () => {
  test.each<[DeskStream, ControlHolder, string, string, string, boolean]>([
    ["live", "human", "You have the wheel. Type and click on the desk, then hand it back when you are done.", "Hand back", "computer-hand-back", false],
    ["live", "bot", "Bot has the desk. Take control to drive (login, install, etc.).", "Take control", "computer-take-control", false],
    ["connecting", "human", "Desk connecting — Take control unlocks when the session is live.", "Take control", "computer-take-control", true],
    ["failed", "bot", "Desk offline — Reconnect, then Take control.", "Take control", "computer-take-control", true],
    ["offline", "bot", "Desk offline — Take control unavailable until the session is live.", "Take control", "computer-take-control", true],
  ])("%s, %s", (stream, holder, text, label, testId, disabled) => {
    expect(controlBlockFor(stream, holder, "computer")).toMatchObject({ text, button: { label, testId, disabled } });
  });

  test("the prefix names the button, and the status says offline without a viewer", () => {
    expect(controlBlockFor("live", "human", "presenter").button.testId).toBe("presenter-hand-back");
    expect(holderAttribute("offline", "bot")).toBe("offline");
    expect(holderAttribute("live", "human")).toBe("human");
  });
});

describe("useDeskControl", () => {
  const hook = (hasViewer = true) => renderHook(({ viewer }) => useDeskControl(viewer), { initialProps: { viewer: hasViewer } });

  test("control is taken only while live, and a stream that drops gives it back to the bot", () => {
    const { result } = hook();
    expect(result.current).toMatchObject({ stream: "connecting", holder: "bot", interactive: false });
    act(() => result.current.takeControl());
    expect(result.current.holder).toBe("bot");

    act(() => result.current.onStreamState("live"));
    act(() => result.current.takeControl());
    expect(result.current).toMatchObject({ holder: "human", interactive: true });
    act(() => result.current.onStreamState("live"));
    expect(result.current.holder).toBe("human");

    act(() => result.current.onStreamState("connecting"));
    expect(result.current).toMatchObject({ holder: "bot", interactive: false });
    act(() => result.current.onStreamState("live"));
    expect(result.current.holder).toBe("bot");
  });

  test("hand back returns the desk; losing the viewer makes it offline and the bot's", () => {
    const { result, rerender } = hook();
    act(() => result.current.onStreamState("live"));
    act(() => result.current.takeControl());
    act(() => result.current.handBack());
    expect(result.current.holder).toBe("bot");
    act(() => result.current.takeControl());
    rerender({ viewer: false });
    expect(result.current).toMatchObject({ stream: "offline", holder: "bot", interactive: false });
    rerender({ viewer: true });
    expect(result.current).toMatchObject({ stream: "connecting", holder: "bot" });
  });
});
