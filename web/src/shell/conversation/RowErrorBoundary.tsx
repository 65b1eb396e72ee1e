import { Component, type ReactNode } from "react";
import { UNREADABLE_MESSAGE_TEXT } from "../../chat/chatRows";

interface Props {
  rowId: string;
  /** What the row draws; a change gives a failed row another chance. */
  row: unknown;
  children: ReactNode;
}

interface State {
  failedRow: unknown;
  failed: boolean;
}

/** Keeps one row that fails to draw from taking the conversation with it. */
export class RowErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false, failedRow: undefined };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.warn("a message row could not be drawn", this.props.rowId, error);
    this.setState({ failedRow: this.props.row });
  }

  override componentDidUpdate(previous: Props): void {
    if (this.state.failed && previous.row !== this.props.row && this.state.failedRow !== this.props.row) {
      this.setState({ failed: false, failedRow: undefined });
    }
  }

  override render() {
    if (this.state.failed) {
      return (
        <div data-testid={`chat-unreadable-${this.props.rowId}`} className="self-start px-3 py-2 text-sm italic text-muted-foreground">
          {UNREADABLE_MESSAGE_TEXT}
        </div>
      );
    }
    return this.props.children;
  }
}
