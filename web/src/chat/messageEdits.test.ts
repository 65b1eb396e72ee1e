import { describe, expect, test } from "vitest";
import { act, renderHook } from "@testing-library/react";
import type { MessageEdit } from "./events";
import { addMessageEdit, channelEdits, messageEditsVersion, useChannelEdits } from "./messageEdits";

function edit(id: string, channelId: string, content = "new text"): MessageEdit {
  return { id, pubkey: "a".repeat(64), channelId, targetId: `m-${id}`, content, createdAt: 10 };
}

describe("message edits store", () => {
  test("a channel's view renders again only for its own new edits; a repeated id changes nothing", () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useChannelEdits("edits-c1");
    });
    expect(result.current).toEqual([]);
    const first = renders;

    act(() => addMessageEdit(edit("e1", "edits-c1", "fixed")));
    expect(result.current.map((e) => [e.id, e.content])).toEqual([["e1", "fixed"]]);
    const held = result.current;
    const afterOwn = renders;
    expect(afterOwn).toBeGreaterThan(first);

    const version = messageEditsVersion();
    act(() => addMessageEdit(edit("e1", "edits-c1", "again")));
    expect(messageEditsVersion()).toBe(version);
    act(() => addMessageEdit(edit("e2", "edits-c2")));
    expect(renders).toBe(afterOwn);
    expect(result.current).toBe(held);

    act(() => addMessageEdit(edit("e3", "edits-c1")));
    expect(result.current.map((e) => e.id)).toEqual(["e1", "e3"]);
    expect(held.map((e) => e.id)).toEqual(["e1"]);
  });

  test("no channel reads as empty; an edit without channel or id is not filed", () => {
    const { result } = renderHook(() => useChannelEdits(null));
    expect(result.current).toEqual([]);
    const version = messageEditsVersion();
    addMessageEdit(edit("", "edits-c3"));
    addMessageEdit(edit("e4", ""));
    expect(messageEditsVersion()).toBe(version);
    expect(channelEdits("edits-c3")).toEqual([]);
    expect(channelEdits(undefined)).toEqual([]);
  });
});
