import { describe, expect, test } from "vitest";
import { PageRecordType, createTLStore, type IndexKey, type TLPageId, type TLStore } from "tldraw";
import { canvasSnapshotKey, saveCanvasSnapshot } from "../canvasSnapshots";
import { canvasAssetStore } from "../canvasSync";
import { canvasSnapshotWriter, persistCanvasSnapshots } from "./kit";
import { localCanvasStore } from "./LocalCanvas";

const HOST = "https://acme.test";
const ROOM = "canvas:strategy";
const ASSETS = canvasAssetStore([HOST]);

const pageId = (n: number) => PageRecordType.createId(`p${n}`);
const addPage = (store: TLStore, n: number) => store.put([PageRecordType.create({ id: pageId(n), name: `Page ${n}`, index: `a${n}` as IndexKey })]);
const documentSnapshot = (store: TLStore) => ({ document: store.getStoreSnapshot("document") });
const flush = (store: TLStore) => (store as unknown as { _flushHistory(): void })._flushHistory();

describe("local canvas snapshots", () => {
  test("the snapshot text is the kit's document snapshot as JSON, and stays so after changes", () => {
    const store = createTLStore();
    const write = canvasSnapshotWriter(store);
    addPage(store, 1);
    expect(write()).toBe(JSON.stringify(documentSnapshot(store)));
    addPage(store, 2);
    store.update(pageId(1), (page) => ({ ...page, name: 'Renamed "one"' }));
    store.remove([pageId(2)]);
    expect(write()).toBe(JSON.stringify(documentSnapshot(store)));
  });

  test("every change is saved; the next canvas of the room starts from it, another community's empty", () => {
    const store = localCanvasStore(HOST, ROOM, ASSETS);
    const stop = persistCanvasSnapshots(HOST, ROOM, store);
    addPage(store, 1);
    flush(store);
    store.update(pageId(1), (page) => ({ ...page, name: "Kept" }));
    flush(store);
    stop();
    expect(localCanvasStore(HOST, ROOM, ASSETS).get(pageId(1) as TLPageId)).toMatchObject({ name: "Kept" });
    expect(localCanvasStore("https://other.test", ROOM, ASSETS).get(pageId(1))).toBeUndefined();
  });

  test.each([
    ["not JSON", "{oops"],
    ["JSON the kit refuses", JSON.stringify({ document: { store: { "page:x": { id: "page:x", typeName: "page" } }, schema: { schemaVersion: 99 } } })],
    ["not a snapshot at all", JSON.stringify("hello")],
  ])("a stored snapshot that is %s gives an empty canvas that saves again", (_, text) => {
    localStorage.setItem(canvasSnapshotKey(HOST, ROOM), text);
    const store = localCanvasStore(HOST, ROOM, ASSETS);
    expect(store.query.records("page").get()).toEqual([]);
    expect(saveCanvasSnapshot(HOST, ROOM, documentSnapshot(store))).toBe(true);
  });
});
