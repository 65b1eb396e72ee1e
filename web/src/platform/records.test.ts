import * as v from "valibot";
import { describe, expect, test } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import { flagOr, idText, maybeText, readList, readRecord, reportDroppedRecord, textList, textOr } from "./records";

const skill = v.object({ id: idText, name: v.string(), content: textOr(), tags: textList, enabled: flagOr(true), note: maybeText });
const logged = (bridge: ReturnType<typeof installFakeBridge>) => bridge.callsOf("write_shell_error_log").map((call) => String(call.args.text));

describe("reading service records", () => {
  test("a list keeps its good entries; identifying fields drop an entry, optional ones take their defaults", () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    const list = readList(skill, [null, { id: " ", name: "blank id" }, { id: "s1", name: 5 }, { id: "s2", name: "Two", content: 3, tags: "github", enabled: "yes", note: 1 }, { id: "s3", name: "Three", tags: ["a", 2] }], "skills");
    expect(list).toEqual([
      { id: "s2", name: "Two", content: "", tags: [], enabled: true, note: undefined },
      { id: "s3", name: "Three", content: "", tags: ["a"], enabled: true },
    ]);
    const lines = logged(bridge);
    expect(lines).toHaveLength(3);
    expect(lines.join("")).toContain("reason: entry name: expected string, got number");
    // No value of the answer is written, only what kind it was.
    expect(lines.join("")).not.toContain("blank id");
  });

  test.each([{ skills: [] }, "text", 3, null])("a list that is %j reads as empty and is reported", (value) => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    expect(readList(skill, value, "skills")).toEqual([]);
    expect(logged(bridge)).toHaveLength(1);
  });

  test("a missing list is no drop; a record that fails is null", () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    expect(readList(skill, undefined, "skills")).toEqual([]);
    expect(readRecord(skill, { id: "s1" }, "skill")).toBeNull();
    expect(readRecord(skill, { id: "s1", name: "One" }, "skill")).toMatchObject({ id: "s1", name: "One" });
    expect(logged(bridge)).toHaveLength(1);
  });

  test("each drop is written once, however often the answer comes; the memory of it is bounded", () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    for (let i = 0; i < 5; i++) readList(skill, [null], "skills");
    expect(logged(bridge)).toHaveLength(1);
    // Past the limit the oldest reason is forgotten and would be written again.
    for (let i = 0; i < 300; i++) reportDroppedRecord("filler", `reason ${i}`);
    readList(skill, [null], "skills");
    expect(logged(bridge)).toHaveLength(302);
  });
});
