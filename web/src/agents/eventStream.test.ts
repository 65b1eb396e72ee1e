import { describe, expect, test } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import { EventStreamReader } from "./eventStream";

const sse = (value: unknown) => `event: x\ndata: ${JSON.stringify(value)}\n\n`;
const STREAM = `: keep-alive\n\n${sse({ n: 1 })}id: 7\ndata: {"n":2}\nretry: 5\n\n\n\n${sse({ n: 3 })}data: {"n":`;

const readAll = (chunks: string[], reader = new EventStreamReader("test stream")) => chunks.flatMap((chunk) => reader.push(chunk));

describe("the event stream reader", () => {
  test("however the stream is cut, the same events arrive, each once, when its blank line has come", () => {
    const whole = readAll([STREAM]);
    expect(whole).toEqual([{ n: 1 }, { n: 2 }, { n: 3 }]);
    for (let cut = 0; cut <= STREAM.length; cut++) {
      expect(readAll([STREAM.slice(0, cut), STREAM.slice(cut)]), `cut at ${cut}`).toEqual(whole);
    }
    expect(readAll(Array.from(STREAM))).toEqual(whole);
    // The unfinished rest is read once its end comes.
    const reader = new EventStreamReader("test stream");
    reader.push(STREAM);
    expect(reader.push('4}\n\n')).toEqual([{ n: 4 }]);
  });

  test("an event past the limit is dropped and reported once; reading goes on after its blank line", () => {
    const bridge = installFakeBridge({ write_shell_error_log: { ok: null } });
    const reader = new EventStreamReader("test stream", 100);
    const values: unknown[] = [];
    // Far past the limit, in small chunks, its blank line split over two of them.
    for (let i = 0; i < 50; i++) values.push(...reader.push(`data: ${"x".repeat(30)}`));
    expect(reader.heldChars).toBeLessThanOrEqual(100);
    values.push(...reader.push("\n"), ...reader.push(`\n${sse({ ok: 1 })}`));
    // A whole event past the limit within one chunk is dropped too; a later one of the same kind is not reported again.
    values.push(...reader.push(`${sse({ pad: "y".repeat(200) })}${sse({ ok: 2 })}`));
    expect(values).toEqual([{ ok: 1 }, { ok: 2 }]);
    const logged = bridge.callsOf("write_shell_error_log").map((call) => String((call.args as { text: string }).text));
    expect(logged).toHaveLength(1);
    expect(logged[0]).toContain("dropped: test stream");
  });

  test("4 MiB of one event without its blank line, in 1 KiB chunks, then a good event: the good event arrives and memory stays bounded", () => {
    installFakeBridge({ write_shell_error_log: { ok: null } });
    const reader = new EventStreamReader("test stream");
    const chunk = "x".repeat(1024);
    let most = 0;
    const values: unknown[] = [...reader.push("data: ")];
    for (let i = 0; i < 4096; i++) {
      values.push(...reader.push(chunk));
      most = Math.max(most, reader.heldChars);
    }
    values.push(...reader.push(`\n\n${sse({ kind: "ping" })}`));
    expect(values).toEqual([{ kind: "ping" }]);
    expect(most).toBeLessThanOrEqual(1 << 20);
    expect(reader.heldChars).toBe(0);
  });
});
