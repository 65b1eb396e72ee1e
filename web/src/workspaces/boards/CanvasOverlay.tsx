// What floats over a canvas's stage: the overlay while it is being prepared, and the notice of a
// synced canvas that fell back to a local copy.
export const CANVAS_CONNECTING_TEXT = "Connecting to Host canvas…";
export const CANVAS_SYNC_ERROR_TEXT = "Host canvas unavailable — editing locally";

export function CanvasOverlay({ text = CANVAS_CONNECTING_TEXT }: { text?: string }) {
  return (
    <div data-testid="canvas-connecting" className="absolute inset-0 z-10 flex items-center justify-center bg-background/70 text-sm text-muted-foreground">
      {text}
    </div>
  );
}

export function CanvasSyncNotice() {
  return (
    <div
      data-testid="canvas-sync-error"
      role="status"
      className="pointer-events-none absolute top-3 left-1/2 z-[400] -translate-x-1/2 rounded-full border border-border bg-background px-3 py-1 text-xs font-medium text-foreground shadow-sm"
    >
      {CANVAS_SYNC_ERROR_TEXT}
    </div>
  );
}
