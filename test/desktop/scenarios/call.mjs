// (j) The voice call with the built-in agent: its conversation's call button opens the call card
// on the window's own speech services. In the desktop program the recognition runs on this
// computer, and the suite's test source (tavrin-webdriver-host --speech-test-source) speaks the
// member's sentence: the call listens, sends the words heard as one turn of the conversation,
// speaks the agent's reply and listens again, and nothing in the page asks for the microphone. In
// Chromium the scenario checks only that the call starts on the browser's own recognition.
import assert from "node:assert/strict";
import { fixtures } from "../../tenant/index.mjs";
import { atHome, nowSeconds, until } from "./support.mjs";

// The words the suite's test source says (test/desktop/app/app.test.mjs) as the recognizer hears
// synthetic speech: a distinctive pair of them.
const HEARD = "weekly report";
const phase = `document.querySelector('[data-testid="desk-call-overlay"]')?.dataset.phase`;

export default {
  name: "call",
  title: "the built-in agent's voice call: a spoken turn heard, sent as one turn, the agent's reply spoken, then listening again",
  async run({ app, a }) {
    await atHome(app);
    await app.go("#/bots/ostra");
    await app.waitFor("desk-call-toggle");

    // What the page offers for speech, what a frame of it finds, and a record of the call's phases,
    // of what it speaks and of any request for the microphone.
    const speech = await app.run(`
      const mic = { count: 0 };
      window.__callScenarioMic = mic;
      const undo = [];
      window.__callScenarioUndo = () => undo.forEach((f) => f());
      const devices = navigator.mediaDevices;
      if (typeof MediaDevices === "function" && typeof MediaDevices.prototype.getUserMedia === "function") {
        const ask = MediaDevices.prototype.getUserMedia;
        MediaDevices.prototype.getUserMedia = function (...args) { mic.count += 1; return ask.apply(this, args); };
        undo.push(() => { MediaDevices.prototype.getUserMedia = ask; });
      }
      const phases = [];
      window.__callPhases = phases;
      const note = () => {
        const p = ${phase};
        if (p && phases[phases.length - 1] !== p) phases.push(p);
      };
      const observer = new MutationObserver(note);
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-phase"] });
      undo.push(() => observer.disconnect());
      const synthesis = typeof window.speechSynthesis === "object" && window.speechSynthesis !== null;
      const spoken = [];
      window.__callSpoken = spoken;
      // On the prototype: the engine may be handed a fresh wrapper of the synthesis object (an own
      // property set on the one read here is gone once that wrapper has been collected).
      if (synthesis && typeof SpeechSynthesis === "function") {
        const speak = SpeechSynthesis.prototype.speak;
        SpeechSynthesis.prototype.speak = function (utterance) { spoken.push(utterance.text); return speak.call(this, utterance); };
        undo.push(() => { SpeechSynthesis.prototype.speak = speak; });
      }
      // What the call's recognitions report: each result event as its index and its list.
      const results = [];
      window.__callResults = results;
      const Recognition = window.SpeechRecognition ?? window.webkitSpeechRecognition;
      if (typeof Recognition === "function") {
        const start = Recognition.prototype.start;
        Recognition.prototype.start = function (...args) {
          this.addEventListener("result", (e) => results.push({
            index: e.resultIndex,
            list: Array.from({ length: e.results.length }, (_, i) => [e.results[i].isFinal, e.results[i][0].transcript]),
          }));
          return start.apply(this, args);
        };
        undo.push(() => { Recognition.prototype.start = start; });
      }
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>frame</p>";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      document.body.append(frame);
      await loaded;
      const inFrame = typeof frame.contentWindow.SpeechRecognition !== "undefined" || typeof frame.contentWindow.webkitSpeechRecognition !== "undefined";
      frame.remove();
      return {
        speechSynthesis: synthesis,
        utterance: typeof window.SpeechSynthesisUtterance === "function",
        voices: synthesis ? window.speechSynthesis.getVoices().map((voice) => voice.lang) : [],
        SpeechRecognition: typeof window.SpeechRecognition === "function",
        webkitSpeechRecognition: typeof window.webkitSpeechRecognition === "function",
        recognitionInFrame: inFrame,
        mediaDevices: devices !== undefined,
      };
    `);
    console.log(`speech in the ${app.runtime} page: ${JSON.stringify(speech)}`);

    if (app.runtime !== "desktop") {
      await app.click("desk-call-toggle");
      await app.waitFor("desk-call-overlay");
      // The card first draws "idle"; opening the call moves it on.
      const opened = await app.waitUntil(`(() => { const p = ${phase}; return p && p !== "idle" ? p : null; })()`);
      const recognition = speech.SpeechRecognition || speech.webkitSpeechRecognition;
      if (!recognition || !speech.speechSynthesis) {
        assert.equal(opened, "unsupported");
        assert.equal(await app.text("desk-call-status"), "Voice needs Chrome on this desk.");
        assert.equal(await app.run(`return window.__callScenarioMic.count`), 0, "no microphone is asked for");
        assert.equal(await app.run(`return document.querySelector('[data-testid="desk-call-waveform"]').dataset.live`), "false");
      } else {
        assert.notEqual(opened, "unsupported");
      }
      await app.screenshot("call");
      await app.click("desk-call-end");
      await app.waitGone("desk-call-overlay");
      await app.run(`window.__callScenarioUndo();`);
      return;
    }

    assert.ok(speech.SpeechRecognition && speech.webkitSpeechRecognition && speech.speechSynthesis, "the window offers speech");
    // The program's recognition class is the app document's alone (a browser has its own in frames too).
    assert.equal(speech.recognitionInFrame, false, "a frame of the page finds no recognition class");
    assert.equal(speech.mediaDevices, false, "the webview offers the page no media stream");
    const pubkey = await app.pubkey();
    const agent = fixtures.tenantAgent.publicKey;
    const turnFilter = { kinds: [9], authors: [pubkey], "#p": [agent], since: nowSeconds() };

    await app.click("desk-call-toggle");
    await app.waitFor("desk-call-overlay");
    // The greeting, then the test source's sentence: heard, sent as a turn of the conversation.
    const [turn] = await a.events({ filter: turnFilter, count: 1, timeoutMs: 90000 });
    console.log(`the call heard: ${JSON.stringify(turn.content)}`);
    assert.ok(turn.content.includes(HEARD), turn.content);
    const channelId = turn.tags.find(([name]) => name === "h")?.[1];
    await app.waitFor(`chat-row-${turn.id}`);

    const reply = "The weekly report went to the sales team this morning.";
    // The agent answers in a later second than the turn, as a real one does: rows of one second
    // are in the order of their ids.
    await until(async () => nowSeconds(), (now) => now > turn.created_at, { what: "the second after the turn" });
    await a.agentReply({ group: channelId, as: "tenantAgent", tokens: [reply], intervalMs: 200, final: reply, author: "Ostra" });
    // The reply spoken to its end, the call listens again.
    const record = `({ phases: window.__callPhases, spoken: window.__callSpoken })`;
    const heard = await app.waitUntil(`(() => {
      const r = ${record};
      const speaking = r.phases.lastIndexOf("speaking");
      return r.spoken.includes(${JSON.stringify(reply)}) && speaking >= 0 && r.phases.indexOf("listening", speaking) > 0 ? r : null;
    })()`, { timeoutMs: 60000 }).catch(async (error) => {
      throw new Error(`${error.message ?? error}; the call so far: ${JSON.stringify(await app.run(`return ${record}`))}`);
    });
    const { phases } = heard;
    console.log(`the call's phases: ${phases.join(" → ")}; spoken: ${JSON.stringify(heard.spoken)}`);
    const order = ["listening", "sending", "speaking", "listening"];
    let at = 0;
    for (const p of phases) if (p === order[at]) at += 1;
    assert.equal(at, order.length, `the call's phases: ${phases.join(" → ")}`);
    assert.equal(await app.text("desk-call-status"), "Listening — speak to Ostra");
    assert.equal(await app.run(`return document.querySelector('[data-testid="desk-call-waveform"]').dataset.live`), "true");

    // The words came as interim results, then as the one final result the turn holds.
    const results = await app.run(`return window.__callResults`);
    const finalAt = results.findIndex((r) => r.list[r.index]?.[0] === true);
    assert.ok(finalAt > 0, `interim results before the final one: ${JSON.stringify(results)}`);
    assert.ok(results.slice(0, finalAt).every((r) => r.list.length === r.index + 1 && r.list[r.index][0] === false));
    assert.deepEqual(results[finalAt].list[results[finalAt].index], [true, turn.content]);

    assert.equal((await a.events({ filter: turnFilter, count: 1 })).length, 1, "one turn for one sentence");
    assert.equal(await app.run(`return window.__callScenarioMic.count`), 0, "nothing in the page asks for the microphone");
    await app.screenshot("call");

    await app.click("desk-call-end");
    await app.waitGone("desk-call-overlay");
    await app.run(`window.__callScenarioUndo();`);
  },
};
