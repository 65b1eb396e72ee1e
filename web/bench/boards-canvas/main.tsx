// A local canvas as the boards show it (the room's store, its snapshot saved on every change, the
// kit's editor on it), and `window.canvasBench` to fill it and time changes.
import { createRoot } from "react-dom/client";
import { createShapeId, type Editor, type TLStore } from "tldraw";
import { KitEditor, persistCanvasSnapshots } from "../../src/workspaces/boards/canvas/kit";
import { localCanvasStore } from "../../src/workspaces/boards/canvas/LocalCanvas";
import { canvasSnapshotKey } from "../../src/workspaces/boards/canvasSnapshots";
import { canvasAssetStore } from "../../src/workspaces/boards/canvasSync";

const HOST = "https://bench.test";
const ROOM = "canvas:bench";

declare global {
  interface Window {
    canvasBench: {
      ready: boolean;
      fill(count: number): number;
      /** Times each change: the edit and the store's flush to its listeners, the snapshot save among them. */
      change(count: number): number[];
      snapshotBytes(): number;
    };
  }
}

localStorage.clear();
const store: TLStore = localCanvasStore(HOST, ROOM, canvasAssetStore([HOST]));
persistCanvasSnapshots(HOST, ROOM, store);
// The store tells its listeners on the next frame; the benchmark flushes at once to time each change.
const flush = () => (store as unknown as { _flushHistory(): void })._flushHistory();
let editor: Editor | null = null;
const ids: ReturnType<typeof createShapeId>[] = [];

window.canvasBench = {
  ready: false,
  fill(count) {
    const shapes = Array.from({ length: count }, (_, i) => {
      const id = createShapeId(`bench-${i}`);
      ids.push(id);
      return { id, type: "geo" as const, x: (i % 25) * 140, y: Math.floor(i / 25) * 110, props: { w: 120, h: 90 } };
    });
    editor!.createShapes(shapes);
    flush();
    return editor!.getCurrentPageShapeIds().size;
  },
  change(count) {
    const times: number[] = [];
    for (let i = 0; i < count; i += 1) {
      const id = ids[(i * 7) % ids.length]!;
      const started = performance.now();
      editor!.updateShape({ id, type: "geo", x: 10 + i, y: 20 + i });
      flush();
      times.push(performance.now() - started);
    }
    return times;
  },
  snapshotBytes: () => localStorage.getItem(canvasSnapshotKey(HOST, ROOM))?.length ?? 0,
};

createRoot(document.getElementById("root")!).render(
  <KitEditor
    store={store}
    onMount={(mounted) => {
      editor = mounted;
      window.canvasBench.ready = true;
    }}
  />,
);
