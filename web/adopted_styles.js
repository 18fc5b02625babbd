// Under a strict Content-Security-Policy (no inline styles) the browser
// refuses every <style> element put into the page, even an empty one. The
// terminal widget draws with a few of its own (its theme, the size of its
// cells), made by script: each is given a stand-in, an inert <template>
// whose text and rules go into a constructed style sheet adopted by the
// document, which the policy allows. Without constructed style sheets (an
// old browser) <style> is left as it is.
'use strict';
(function() {
  if (!('adoptedStyleSheets' in Document.prototype)) return;
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function(name, options) {
    if (String(name).toLowerCase() !== 'style') return create.call(this, name, options);
    return standIn(create.call(this, 'template'), this);
  };

  function standIn(element, document) {
    const sheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    let text = '';
    const content = {
      get() { return text; },
      set(value) {
        text = String(value);
        sheet.replaceSync(text);
      },
    };
    Object.defineProperty(element, 'textContent', content);
    Object.defineProperty(element, 'innerText', content);
    Object.defineProperty(element, 'sheet', {get() { return sheet; }});
    element.remove = function() {
      document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
      Element.prototype.remove.call(element);
    };
    return element;
  }
})();
