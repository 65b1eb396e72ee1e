// (j) The voice call with the built-in agent: its conversation's call button opens the call card
// on whatever speech the window offers. The scenario records what the page sees (speech synthesis
// with its voices, a speech recognition class); without recognition the call shows its
// unsupported state and asks for no microphone, with it the call starts.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

export default {
  name: "call",
  title: "the built-in agent's voice call on the window's own speech services",
  async run({ app }) {
    await atHome(app);
    await app.go("#/bots/ostra");
    await app.waitFor("desk-call-toggle");

    const speech = await app.run(`
      const mic = { count: 0 };
      window.__callScenarioMic = mic;
      const devices = navigator.mediaDevices;
      if (devices && typeof devices.getUserMedia === "function") {
        const ask = devices.getUserMedia.bind(devices);
        devices.getUserMedia = (...args) => { mic.count += 1; return ask(...args); };
      }
      const synthesis = typeof window.speechSynthesis === "object" && window.speechSynthesis !== null;
      return {
        speechSynthesis: synthesis,
        utterance: typeof window.SpeechSynthesisUtterance === "function",
        voices: synthesis ? window.speechSynthesis.getVoices().map((voice) => voice.lang) : [],
        SpeechRecognition: typeof window.SpeechRecognition === "function",
        webkitSpeechRecognition: typeof window.webkitSpeechRecognition === "function",
      };
    `);
    console.log(`speech in the ${app.runtime} page: ${JSON.stringify(speech)}`);

    await app.click("desk-call-toggle");
    await app.waitFor("desk-call-overlay");
    // The card first draws "idle"; opening the call moves it on (to "unsupported" or into the call).
    const phase = await app.waitUntil(`(() => { const p = document.querySelector('[data-testid="desk-call-overlay"]')?.dataset.phase; return p && p !== "idle" ? p : null; })()`);
    const recognition = speech.SpeechRecognition || speech.webkitSpeechRecognition;
    if (!recognition || !speech.speechSynthesis) {
      assert.equal(phase, "unsupported");
      assert.equal(await app.text("desk-call-status"), "Voice needs Chrome on this desk.");
      assert.equal(await app.run(`return window.__callScenarioMic.count`), 0, "no microphone is asked for");
      assert.equal(await app.run(`return document.querySelector('[data-testid="desk-call-waveform"]').dataset.live`), "false");
    } else {
      assert.notEqual(phase, "unsupported");
    }
    await app.screenshot("call");

    await app.click("desk-call-end");
    await app.waitGone("desk-call-overlay");
  },
};
