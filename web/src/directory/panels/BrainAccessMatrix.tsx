// The table of which data classes the community's memory may use per principal (a role, or one bot).
import type { BrainGrants } from "../client";
import { BRAIN_DATA_CLASSES, BRAIN_DATA_CLASS_LABELS, BRAIN_ROLE_LABELS } from "../brainAccess";

export interface BrainAccessMatrixProps {
  rowIds: readonly string[];
  matrix: Readonly<Record<string, BrainGrants | undefined>>;
  canEdit: boolean;
  onToggle: (row: string, dataClass: string, checked: boolean) => void;
  rowLabel?: (id: string) => string | undefined;
  testId?: string;
}

export function brainRowLabel(id: string, rowLabel?: (id: string) => string | undefined): string {
  return rowLabel?.(id) ?? (Object.hasOwn(BRAIN_ROLE_LABELS, id) ? BRAIN_ROLE_LABELS[id] : undefined) ?? id;
}

export function BrainAccessMatrix({ rowIds, matrix, canEdit, onToggle, rowLabel, testId = "brain-access-matrix" }: BrainAccessMatrixProps) {
  return (
    <div data-testid={testId} className="overflow-x-auto rounded-lg border border-border">
      <table className="w-full min-w-[40rem] text-sm">
        <thead className="bg-muted/50 text-left text-xs text-muted-foreground">
          <tr>
            <th scope="col" className="px-3 py-2 font-medium">
              Principal
            </th>
            {BRAIN_DATA_CLASSES.map((dataClass) => (
              <th key={dataClass} scope="col" className="px-3 py-2 text-center font-medium">
                {BRAIN_DATA_CLASS_LABELS[dataClass]}
              </th>
            ))}
          </tr>
        </thead>
        <tbody className="divide-y divide-border">
          {rowIds.map((id) => {
            const label = brainRowLabel(id, rowLabel);
            const grants = Object.hasOwn(matrix, id) ? matrix[id] : undefined;
            return (
              <tr key={id}>
                <th scope="row" className="px-3 py-2 text-left font-medium text-foreground">
                  {label}
                </th>
                {BRAIN_DATA_CLASSES.map((dataClass) => (
                  <td key={dataClass} className="px-3 py-2 text-center">
                    <input
                      type="checkbox"
                      data-testid={`${testId}-${id}-${dataClass}`}
                      aria-label={`${label} ${BRAIN_DATA_CLASS_LABELS[dataClass]}`}
                      checked={grants?.[dataClass] === true}
                      disabled={!canEdit}
                      onChange={(event) => onToggle(id, dataClass, event.target.checked)}
                      className="h-4 w-4 accent-primary disabled:cursor-not-allowed disabled:opacity-60"
                    />
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
