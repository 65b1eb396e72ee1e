// Multi-line fields of the routine and skill forms, drawn like the settings' one-line inputs.
export const FIELD_AREA =
  "w-80 rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground shadow-xs focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50";
