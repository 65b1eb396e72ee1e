import { act, renderHook } from "@testing-library/react";
import type { ChangeEvent, ClipboardEvent, DragEvent } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { MediaDescriptor } from "../../chat/media/upload";
import { ATTACHMENT_LIMIT_TEXT, UPLOAD_NOT_CONNECTED_TEXT, useAttachments } from "./useAttachments";

const uploadMedia = vi.hoisted(() => vi.fn());
vi.mock("../../chat/media/upload", () => ({ uploadMedia }));

const TENANT = "wss://relay.tenant.example";

const file = (name: string) => new File([new Uint8Array([1, 2, 3])], name, { type: "image/png" });
const files = (count: number, prefix = "f") => Array.from({ length: count }, (_, i) => file(`${prefix}${i + 1}.png`));
const descriptor = (name: string): MediaDescriptor => ({ url: `https://media.example/${name}`, sha256: "0".repeat(64), size: 3, type: "image/png", filename: name });

function uploadsSucceed() {
  uploadMedia.mockImplementation(async (f: File) => descriptor(f.name));
}

const names = (list: { filename?: string }[]) => list.map((a) => a.filename);

afterEach(() => uploadMedia.mockReset());

describe("adding files", () => {
  test("10 files upload the first 8 one after another, in order; a later add shows the limit", async () => {
    let running = 0;
    let most = 0;
    uploadMedia.mockImplementation(async (f: File) => {
      running += 1;
      most = Math.max(most, running);
      await Promise.resolve();
      running -= 1;
      return descriptor(f.name);
    });
    const { result } = renderHook(() => useAttachments(TENANT, true));
    await act(() => result.current.addFiles(files(10)));
    expect(names(result.current.attachments)).toEqual(names(files(8).map((f) => descriptor(f.name))));
    expect(uploadMedia.mock.calls.map(([f, url]) => [(f as File).name, url])).toEqual(files(8).map((f) => [f.name, TENANT]));
    expect(most).toBe(1);
    expect(result.current.uploading).toBe(false);
    await act(() => result.current.addFiles(files(1, "late")));
    expect(result.current.uploadError).toBe(ATTACHMENT_LIMIT_TEXT);
    expect(uploadMedia).toHaveBeenCalledTimes(8);
  });

  test("a failure on the third keeps the first two, shows its text and stops the batch", async () => {
    uploadMedia.mockImplementation(async (f: File) => {
      if (f.name === "f3.png") throw new Error("Host/Blossom rejected the upload (413): too big");
      return descriptor(f.name);
    });
    const { result } = renderHook(() => useAttachments(TENANT, true));
    await act(() => result.current.addFiles(files(5)));
    expect(names(result.current.attachments)).toEqual(["f1.png", "f2.png"]);
    expect(result.current.uploadError).toBe("Host/Blossom rejected the upload (413): too big");
    expect(uploadMedia).toHaveBeenCalledTimes(3);
    expect(result.current.uploading).toBe(false);
    // The next add clears the error.
    uploadsSucceed();
    await act(() => result.current.addFiles([file("g.png")]));
    expect(result.current.uploadError).toBeNull();
    expect(names(result.current.attachments)).toEqual(["f1.png", "f2.png", "g.png"]);
  });

  test("uploading is on while a batch runs, and batches added meanwhile wait their turn", async () => {
    const releases: Array<() => void> = [];
    uploadMedia.mockImplementation((f: File) => new Promise((resolve) => releases.push(() => resolve(descriptor(f.name)))));
    const { result } = renderHook(() => useAttachments(TENANT, true));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.addFiles([file("a.png")]);
      second = result.current.addFiles([file("b.png")]);
    });
    expect(result.current.uploading).toBe(true);
    await act(async () => {
      await vi.waitFor(() => expect(releases).toHaveLength(1));
      releases[0]?.();
      await first;
      await vi.waitFor(() => expect(releases).toHaveLength(2));
      releases[1]?.();
      await second;
    });
    expect(names(result.current.attachments)).toEqual(["a.png", "b.png"]);
    expect(result.current.uploading).toBe(false);
  });

  test.each<[string, string | null, boolean, string | null]>([
    ["no tenant URL", null, true, UPLOAD_NOT_CONNECTED_TEXT],
    ["a blank tenant URL", "  ", true, UPLOAD_NOT_CONNECTED_TEXT],
    ["not enabled", TENANT, false, null],
  ])("%s: nothing is uploaded", async (_name, tenant, enabled, error) => {
    const { result } = renderHook(() => useAttachments(tenant, enabled));
    await act(() => result.current.addFiles([file("a.png")]));
    expect(uploadMedia).not.toHaveBeenCalled();
    expect(result.current.uploadError).toBe(error);
  });

  test("remove, clear and restore (given back first, without repeats)", async () => {
    uploadsSucceed();
    const { result } = renderHook(() => useAttachments(TENANT, true));
    await act(() => result.current.addFiles(files(3)));
    act(() => result.current.removeAttachment(descriptor("f2.png").url));
    expect(names(result.current.attachments)).toEqual(["f1.png", "f3.png"]);
    act(() => result.current.restoreAttachments([descriptor("x.png"), descriptor("f1.png")]));
    expect(names(result.current.attachments)).toEqual(["x.png", "f1.png", "f3.png"]);
    act(() => result.current.clearAttachments());
    expect(result.current.attachments).toEqual([]);
  });
});

describe("input, drag and paste", () => {
  test("the file input's change adds its files and resets the input", async () => {
    uploadsSucceed();
    const { result } = renderHook(() => useAttachments(TENANT, true));
    const input = document.createElement("input");
    input.type = "file";
    Object.defineProperty(input, "files", { value: [file("a.png")], configurable: true });
    input.value = "";
    const valueSetter = vi.spyOn(input, "value", "set");
    await act(async () => {
      result.current.onFileInputChange({ target: input } as unknown as ChangeEvent<HTMLInputElement>);
      await vi.waitFor(() => expect(uploadMedia).toHaveBeenCalledTimes(1));
    });
    expect(valueSetter).toHaveBeenCalledWith("");
    await vi.waitFor(() => expect(names(result.current.attachments)).toEqual(["a.png"]));
  });

  function drag(types: string[], dropped: File[] = []) {
    const event = { dataTransfer: { types, files: dropped }, preventDefault: vi.fn() };
    return event as unknown as DragEvent & { preventDefault: ReturnType<typeof vi.fn> };
  }

  test.each<[string, Array<"enter" | "leave">, boolean]>([
    ["one enter", ["enter"], true],
    ["enter into a child, leave the parent", ["enter", "enter", "leave"], true],
    ["in and out", ["enter", "leave"], false],
    ["more leaves than enters, then in again", ["leave", "leave", "enter"], true],
    ["nested in and out", ["enter", "enter", "leave", "leave"], false],
  ])("drag depth: %s", (_name, steps, over) => {
    const { result } = renderHook(() => useAttachments(TENANT, true));
    for (const step of steps) {
      act(() => (step === "enter" ? result.current.handleDragEnter(drag(["Files"])) : result.current.handleDragLeave(drag(["Files"]))));
    }
    expect(result.current.isDragOver).toBe(over);
  });

  test("a drop adds the files and ends the drag; drags without files or while disabled are left alone", async () => {
    uploadsSucceed();
    const { result, rerender } = renderHook(({ enabled }) => useAttachments(TENANT, enabled), { initialProps: { enabled: true } });
    act(() => result.current.handleDragEnter(drag(["Files"])));
    const drop = drag(["Files"], [file("d.png")]);
    await act(async () => {
      result.current.handleDrop(drop);
      await vi.waitFor(() => expect(uploadMedia).toHaveBeenCalledTimes(1));
    });
    expect(drop.preventDefault).toHaveBeenCalled();
    expect(result.current.isDragOver).toBe(false);

    const text = drag(["text/plain"]);
    act(() => result.current.handleDragOver(text));
    act(() => result.current.handleDragEnter(text));
    expect(text.preventDefault).not.toHaveBeenCalled();
    expect(result.current.isDragOver).toBe(false);

    rerender({ enabled: false });
    const off = drag(["Files"], [file("e.png")]);
    act(() => result.current.handleDrop(off));
    expect(off.preventDefault).not.toHaveBeenCalled();
    expect(uploadMedia).toHaveBeenCalledTimes(1);
  });

  test("pasted files are added instead of the default paste; pasted text is left alone", async () => {
    uploadsSucceed();
    const { result } = renderHook(() => useAttachments(TENANT, true));
    const paste = (items: Array<{ kind: string; file?: File }>) => {
      const event = {
        clipboardData: { items: items.map((i) => ({ kind: i.kind, getAsFile: () => i.file ?? null })) },
        preventDefault: vi.fn(),
      };
      return event as unknown as ClipboardEvent & { preventDefault: ReturnType<typeof vi.fn> };
    };
    const textOnly = paste([{ kind: "string" }]);
    act(() => result.current.handlePaste(textOnly));
    expect(textOnly.preventDefault).not.toHaveBeenCalled();
    const withImage = paste([{ kind: "string" }, { kind: "file", file: file("p.png") }]);
    await act(async () => {
      result.current.handlePaste(withImage);
      await vi.waitFor(() => expect(uploadMedia).toHaveBeenCalledTimes(1));
    });
    expect(withImage.preventDefault).toHaveBeenCalled();
    await vi.waitFor(() => expect(names(result.current.attachments)).toEqual(["p.png"]));
  });
});
